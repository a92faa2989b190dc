#include "video/bios.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "video/scripted_backend.h"

namespace folian::video {
namespace {

using folian::testing::Span;

class VideoServiceTest : public ::testing::Test {
 protected:
  // Fills the screen with a letter per row in attribute 1Eh, so every cell that changes shows.
  void fillScreen() {
    console.setColour("gr+/b");
    for (int r = 0; r < kRows; ++r)
      console.say(r, 0, std::string(kCols, static_cast<char>('A' + r)));
    console.say(0, 0, "");
  }
  // The title box and main frame most screens draw, with their joins.
  void drawStandardFrames() {
    console.setColour("gr+/n");
    console.frame(0, 0, 4, 79, FrameStyle::kDouble);
    console.frame(4, 0, 24, 79, FrameStyle::kDouble);
    console.say(4, 0, "\xCC");
    console.say(4, 79, "\xB9");
  }

  void expectShown(const std::vector<Span>& spans, std::string_view what) {
    folian::testing::expectSpans(console.screen(), spans, what);
  }

  ScriptedBackend backend;
  Console console{backend};
  VideoService video{console};
};

// The letter that fillScreen() puts in every cell of `row`, `count` times.
std::string letters(int row, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>('A' + row));
}

TEST_F(VideoServiceTest, ClearWindowBlanksTheRectangleOnlyInLightGreyWithoutMovingTheCursor) {
  fillScreen();
  console.say(12, 34, "");
  console.setColour("w+/r");  // the colour in force does not matter
  video.clearWindow(8, 30, 8, 50);
  expectShown({{7, 0, "gr+/b", letters(7, kCols)},
               {8, 0, "gr+/b", letters(8, 30)},
               {8, 30, "w/n", std::string(21, ' ')},
               {8, 51, "gr+/b", letters(8, 29)},
               {9, 0, "gr+/b", letters(9, kCols)}},
              "row 8 from 30 to 50");
  EXPECT_EQ(console.outputRow(), 12);
  EXPECT_EQ(console.outputCol(), 34);

  video.clearWindow(0, 0, 24, 79);
  folian::testing::expectScreen(console.screen(), Screen{}, "the whole screen cleared");
  EXPECT_EQ(console.outputRow(), 12);
}

TEST_F(VideoServiceTest, ClearingInsideTheStandardFramesLeavesFramesAndJoins) {
  fillScreen();
  drawStandardFrames();
  const Screen framed = console.screen();
  video.clearWindow(1, 1, 3, 78);
  video.clearWindow(5, 1, 23, 78);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const bool border = r == 0 || r == 4 || r == 24 || c == 0 || c == 79;
      const Cell expected = border ? framed.at(r, c) : Cell{' ', 0x07};
      ASSERT_EQ(console.screen().at(r, c), expected) << "at " << r << "," << c;
    }
  }
  expectShown(
      {{4, 0, "gr+/n", "╠"}, {4, 79, "gr+/n", "╣"}, {0, 0, "gr+/n", "╔═"}, {24, 79, "gr+/n", "╝"}},
      "the joins");
}

TEST_F(VideoServiceTest, ScrollDownMovesTheWindowAndBlanksTheTopInTheGivenAttribute) {
  fillScreen();
  // Function 07h, two lines, attribute 4Fh, window 2,10 to 5,12.
  video.INTR(0x10, 0x07, 2, 0x4F, 0, 2, 10, 5, 12);
  expectShown({{2, 9, "gr+/b", "C"},
               {2, 10, "w+/r", "   "},
               {2, 13, "gr+/b", "C"},
               {3, 9, "gr+/b", "D"},
               {3, 10, "w+/r", "   "},
               {3, 13, "gr+/b", "D"},
               {4, 9, "gr+/b", "ECCCE"},
               {5, 9, "gr+/b", "FDDDF"},
               {6, 9, "gr+/b", "GGGGG"}},
              "two lines down");

  // More lines than the window has blanks it; a window past the screen is cut to it.
  video.INTR(0x10, 0x07, 9, 0x07, 0, 20, 70, 200, 200);
  std::vector<Span> cut;
  for (int r = 20; r < kRows; ++r) {
    cut.push_back({r, 69, "gr+/b", letters(r, 1)});
    cut.push_back({r, 70, "w/n", std::string(10, ' ')});
  }
  expectShown(cut, "a window past the screen");
  // An upside-down window changes nothing.
  const Screen before = console.screen();
  video.INTR(0x10, 0x07, 0, 0x07, 0, 10, 10, 9, 20);
  folian::testing::expectScreen(console.screen(), before, "nothing changed");
}

TEST_F(VideoServiceTest, InterruptArgumentsAndResult) {
  // Other than five arguments: nothing is issued, the count comes back.
  fillScreen();
  const Screen before = console.screen();
  EXPECT_EQ(video.INTERRUPT({}), 0);
  EXPECT_EQ(video.INTERRUPT({0x10, 0x0700, 0x0700, 0x0000}), 4);
  EXPECT_EQ(video.INTERRUPT({0x10, 0x0700, 0x0700, 0x0000, 0x184F, 0}), 6);
  folian::testing::expectScreen(console.screen(), before, "nothing changed");

  // AX comes back as a signed 16-bit number; each argument is cut to 16 bits.
  EXPECT_EQ(video.INTERRUPT({0x21, 0x7FFF, 0, 0, 0}), 0x7FFF);
  EXPECT_EQ(video.INTERRUPT({0x21, 0x8000, 0, 0, 0}), -32768);
  EXPECT_EQ(video.INTERRUPT({0x21, 0xFFFF, 0, 0, 0}), -1);
  EXPECT_EQ(video.INTERRUPT({0x21, 0x12345, 0, 0, 0}), 0x2345);
  EXPECT_EQ(video.INTERRUPT({0x21, -2, 0, 0, 0}), -2);
  EXPECT_EQ(video.INTR(0x21, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0), -2);
  EXPECT_EQ(video.INTR(0x21, 0x12, 0x34, 0, 0, 0, 0, 0, 0), 0x1234);
  // Other interrupts leave the screen and the cursor alone, even with video function numbers.
  EXPECT_EQ(video.INTR(0x21, 0x07, 0, 0x07, 0, 0, 0, 24, 79), 0x0700);
  EXPECT_EQ(video.INTR(0x110, 0x07, 0, 0x07, 0, 0, 0, 24, 79), 0x0700);
  EXPECT_EQ(video.INTR(0x21, 0x01, 0, 0, 0, 0x20, 0x00, 0, 0), 0x0100);
  folian::testing::expectScreen(console.screen(), before, "nothing changed");
  EXPECT_EQ(console.cursor().shape, 0x0607);
  // The clear window call returns AX as the service left it.
  EXPECT_EQ(video.INTR(16, 7, 0, 7, 0, 0, 0, 0, 0), 0x0700);
}

TEST_F(VideoServiceTest, ShapeFunctions) {
  console.say(3, 7, "");
  video.INTR(0x10, 0x01, 0, 0, 0, 0x00, 0x0D, 0, 0);
  EXPECT_EQ(console.cursor().shape, 0x000D);
  EXPECT_EQ(console.outputRow(), 3);
  EXPECT_EQ(console.outputCol(), 7);
}

TEST_F(VideoServiceTest, CursorRoutinesKeepTheFirstSavedShape) {
  console.cursor().shape = 0x0B0C;
  const CursorRoutineState& state = video.cursorState();
  EXPECT_EQ(state.visible, 1);
  EXPECT_EQ(state.savedShape, 0x0000);

  EXPECT_FALSE(video.CURSOFF());
  EXPECT_EQ(console.cursor().shape, 0x8F8F);
  EXPECT_TRUE(cursorHidden(console.cursor().shape));
  EXPECT_EQ(state.visible, 0);
  EXPECT_EQ(state.savedShape, 0x0B0C);

  EXPECT_FALSE(video.CURSOFF());
  EXPECT_EQ(state.savedShape, 0x0B0C) << "a second CURSOFF does not save the hidden shape";

  EXPECT_TRUE(video.CURSON());
  EXPECT_EQ(console.cursor().shape, 0x0B0C);
  EXPECT_EQ(state.visible, 1);

  console.cursor().shape = 0x0607;
  EXPECT_TRUE(video.CURSON());
  EXPECT_EQ(console.cursor().shape, 0x0607) << "CURSON while visible changes nothing";
}

TEST_F(VideoServiceTest, CursonBeforeAnyCursoffChangesNothing) {
  console.cursor().shape = 0x0D0E;
  EXPECT_TRUE(video.CURSON());
  EXPECT_EQ(console.cursor().shape, 0x0D0E);
  EXPECT_EQ(video.cursorState().visible, 1);
  EXPECT_EQ(video.cursorState().savedShape, 0x0000);
}

}  // namespace
}  // namespace folian::video
