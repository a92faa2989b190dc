/*
 * Checks the conversion between code page 437 bytes and Unicode code points both ways, and the
 * narrower form that pairs a line shape with an ASCII character. Tables pin chosen bytes to exact
 * results, while loops over the byte range check what must hold throughout: distinct printable
 * glyphs, a way back, and ASCII that can be printed.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace folian::text {
namespace {

TEST(Cp437Test, KnownGlyphs) {
  struct Row {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Row rows[] = {
      {0x10, U'►'}, {0x11, U'◄'}, {0x18, U'↑'}, {0x19, U'↓'},      {0x07, U'•'}, {0x7F, U'⌂'},
      {0x41, U'A'}, {0x20, U' '}, {0x82, U'é'}, {0xB3, U'│'},      {0xC4, U'─'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xBA, U'║'}, {0xBC, U'╝'}, {0xCC, U'╠'},      {0xB9, U'╣'}, {0xD9, U'┘'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xFB, U'√'}, {0xFF, U'\u00A0'},
  };
  for (const Row& row : rows) {
    // A std::uint8_t would be streamed as a character, so the braces turn it into a number in the
    // failure message.
    EXPECT_EQ(cp437ToUnicode(row.byte), row.glyph) << "byte " << int{row.byte};
  }
}

TEST(Cp437Test, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    // A0h itself is allowed, since byte FFh maps to U+00A0; the ranges refused are the control
    // codes on either side of printable ASCII.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "byte " << byte;
    seen.insert(glyph);
  }
  // A set drops duplicates, so 256 entries mean that no two bytes share a glyph. Byte 20h already
  // has U+0020, so the blank of byte 00h must be another code point.
  EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp437Test, EveryGlyphButTheBlankOfByteZeroMapsBackToItsByte) {
  for (int byte = 0x01; byte < 256; ++byte) {
    const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_FALSE(unicodeToCp437(cp437ToUnicode(0x00)).has_value());
  EXPECT_FALSE(unicodeToCp437(U'€').has_value());
  // The argument is a code point, not a byte: byte 1Bh has an arrow as its glyph, but U+001B is a
  // control code and has no byte.
  EXPECT_FALSE(unicodeToCp437(0x1B).has_value());
  EXPECT_FALSE(unicodeToCp437(0x00).has_value());
  EXPECT_FALSE(unicodeToCp437(0x85).has_value());  // a C1 control, no glyph
}

TEST(Cp437Test, NarrowGlyphsAreLinesOrPrintableAscii) {
  for (int byte = 0; byte < 256; ++byte) {
    const NarrowGlyph glyph = cp437ToNarrow(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph.ascii >= 0x20 && glyph.ascii < 0x7F) << "byte " << byte;
  }
  struct Row {
    std::uint8_t byte;
    LineGlyph line;
    char ascii;
  };
  // Single and double lines fall together: C9h and DAh both give kUpperLeft and '+'. A letter has
  // no line shape but keeps a likeness, 82h giving 'e', and 0Dh gets '?'.
  const Row rows[] = {
      {0xC9, LineGlyph::kUpperLeft, '+'},  {0xDA, LineGlyph::kUpperLeft, '+'},
      {0xBB, LineGlyph::kUpperRight, '+'}, {0xC8, LineGlyph::kLowerLeft, '+'},
      {0xD9, LineGlyph::kLowerRight, '+'}, {0xCD, LineGlyph::kHorizontal, '-'},
      {0xC4, LineGlyph::kHorizontal, '-'}, {0xBA, LineGlyph::kVertical, '|'},
      {0xCC, LineGlyph::kTeeRight, '+'},   {0xB9, LineGlyph::kTeeLeft, '+'},
      {0xDB, LineGlyph::kBlock, '#'},      {0x10, LineGlyph::kArrowRight, '>'},
      {0x11, LineGlyph::kArrowLeft, '<'},  {0x18, LineGlyph::kArrowUp, '^'},
      {0x19, LineGlyph::kArrowDown, 'v'},  {0x41, LineGlyph::kNone, 'A'},
      {0x82, LineGlyph::kNone, 'e'},       {0x00, LineGlyph::kNone, ' '},
      {0x1B, LineGlyph::kArrowLeft, '<'},  {0x0D, LineGlyph::kNone, '?'},
  };
  for (const Row& row : rows) {
    const NarrowGlyph glyph = cp437ToNarrow(row.byte);
    EXPECT_EQ(glyph.line, row.line) << "byte " << int{row.byte};
    EXPECT_EQ(glyph.ascii, row.ascii) << "byte " << int{row.byte};
  }
}

}  // namespace
}  // namespace folian::text
