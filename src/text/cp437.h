#pragma once

#include <cstdint>
#include <optional>

namespace folian::text {

// Code page 437 as the terminal shows it. Every one of the 256 bytes has a printable glyph:
// 00h-1Fh and 7Fh are the PC's graphic characters (10h is "►", 18h "↑", 7Fh "⌂"), never
// control codes, so no byte of a cell can reach the terminal as a control sequence.

// The Unicode code point of a byte's glyph. Byte 00h shows as a blank, as on the PC.
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is `code_point`, if one has it (byte 00h never: its blank is no
// character); used for typed characters and for the screen texts of our sources.
std::optional<std::uint8_t> unicodeToCp437(char32_t code_point);

// The line and block glyphs a terminal without Unicode can still draw from its alternate
// character set.
enum class LineGlyph {
  kNone,
  kHorizontal,
  kVertical,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kTeeRight,  // ├ : the stem points right
  kTeeLeft,   // ┤
  kTeeDown,   // ┬
  kTeeUp,     // ┴
  kCross,
  kBlock,
  kShade,
  kLightShade,
  kBullet,
  kDiamond,
  kDegree,
  kPlusMinus,
  kArrowLeft,
  kArrowRight,
  kArrowUp,
  kArrowDown,
  kLessEqual,
  kGreaterEqual,
  kPi,
  kSterling,
};

// How a byte is drawn without Unicode: an alternate-character-set glyph where one is close
// (single and double lines both map to the line glyph), else a printable ASCII character
// (the byte itself when printable, a close letter for accented ones, '?' otherwise).
struct NarrowGlyph {
  LineGlyph line = LineGlyph::kNone;
  char ascii = '?';
};
NarrowGlyph cp437ToNarrow(std::uint8_t byte);

}  // namespace folian::text
