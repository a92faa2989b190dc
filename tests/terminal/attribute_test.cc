#include "terminal/attribute.h"

#include <gtest/gtest.h>

#include <set>

namespace folian::terminal {
namespace {

TEST(AttributeTest, DosColoursSwapRedAndBlue) {
  // DOS: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey.
  // ANSI: 0 black 1 red 2 green 3 yellow 4 blue 5 magenta 6 cyan 7 white.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(ansiColour(dos), expected[dos]) << "DOS " << dos;
}

TEST(AttributeTest, StylesAtEachDepth) {
  struct Row {
    std::uint8_t attr;
    ColourDepth depth;
    TerminalStyle style;
  };
  using D = ColourDepth;
  const Row rows[] = {
      {0x07, D::kSixteen, {7, 0, false, false}},   // light grey on black
      {0x0E, D::kSixteen, {11, 0, false, false}},  // yellow: bright brown
      {0x0F, D::kSixteen, {15, 0, false, false}},  // bright white
      {0x03, D::kSixteen, {6, 0, false, false}},   // cyan
      {0x70, D::kSixteen, {0, 7, false, false}},   // the colorbar, black on grey
      {0x4E, D::kSixteen, {11, 1, false, false}},  // yellow on red
      {0x1C, D::kSixteen, {9, 4, false, false}},   // bright red on blue
      {0xF1, D::kSixteen, {4, 7, false, false}},   // blink bit not shown
      {0x0E, D::kEight, {3, 0, true, false}},      // yellow as bold brown
      {0x4E, D::kEight, {3, 1, true, false}},       {0x02, D::kEight, {2, 0, false, false}},
      {0x07, D::kMonochrome, {7, 0, false, false}}, {0x03, D::kMonochrome, {7, 0, false, false}},
      {0x70, D::kMonochrome, {7, 0, false, true}},  // colorbar reversed
      {0x0E, D::kMonochrome, {7, 0, true, false}},  // highlighted text bold
      {0x4E, D::kMonochrome, {7, 0, true, true}},   // highlighted box
  };
  for (const Row& row : rows) {
    const TerminalStyle got = terminalStyle(row.attr, row.depth);
    EXPECT_EQ(got, row.style) << "attr " << std::hex << int{row.attr} << " depth "
                              << static_cast<int>(row.depth) << ": got fg " << std::dec
                              << got.foreground << " bg " << got.background << " bold " << got.bold
                              << " reverse " << got.reverse;
  }
}

TEST(AttributeTest, DepthFollowsTheTerminalAndNoColour) {
  using D = ColourDepth;
  EXPECT_EQ(chooseColourDepth(true, 256, 65536, false), D::kSixteen);
  EXPECT_EQ(chooseColourDepth(true, 16, 256, false), D::kSixteen);
  EXPECT_EQ(chooseColourDepth(true, 8, 64, false), D::kEight);   // the Linux console
  EXPECT_EQ(chooseColourDepth(true, 16, 64, false), D::kEight);  // too few pairs for 16
  EXPECT_EQ(chooseColourDepth(true, 8, 32, false), D::kMonochrome);
  EXPECT_EQ(chooseColourDepth(false, 0, 0, false), D::kMonochrome);
  EXPECT_EQ(chooseColourDepth(true, 256, 65536, true), D::kMonochrome);
}

TEST(AttributeTest, EveryCombinationHasItsOwnPairInRange) {
  for (const ColourDepth depth : {ColourDepth::kEight, ColourDepth::kSixteen}) {
    const int foregrounds = depth == ColourDepth::kSixteen ? 16 : 8;
    std::set<int> pairs;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const int pair = colourPair(fg, bg, depth);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, pairsNeeded(depth));
        pairs.insert(pair);
      }
    }
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(8 * foregrounds));
    EXPECT_EQ(colourPair(7, 0, depth), 0);  // the terminal's own white on black
  }
}

}  // namespace
}  // namespace folian::terminal
