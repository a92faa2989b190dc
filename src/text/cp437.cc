#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <vector>

namespace folian::text {
namespace {

// Glyphs of the bytes 00h-1Fh. Byte 00h shows blank, but as U+2007 (a figure space) rather
// than U+0020 so that every byte keeps a glyph of its own.
constexpr std::array<char32_t, 32> kLow = {
    0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

// Glyphs of the bytes 80h-FFh.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// ASCII stand-ins for the bytes 80h-FFh that are letters or punctuation ('?' where none is
// close; the line and block bytes are drawn from the alternate character set instead).
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80-8F
    "E??ooouuyOUcLYPf"   // 90-9F
    "aiounNao?--24!<>"   // A0-AF
    "################"   // B0-BF (lines and shades, see kHighLines)
    "################"   // C0-CF
    "################"   // D0-DF
    "aBGpSsutFTOd8fen"   // E0-EF
    "=+><()/=o..Vn2# ";  // F0-FF
static_assert(sizeof(kHighAscii) == 129);

using L = LineGlyph;

// Alternate-character-set glyphs of the bytes B0h-DFh.
constexpr std::array<LineGlyph, 48> kHighLines = {
    L::kLightShade, L::kShade,      L::kShade,      L::kVertical,    // B0-B3
    L::kTeeLeft,    L::kTeeLeft,    L::kTeeLeft,    L::kUpperRight,  // B4-B7
    L::kUpperRight, L::kTeeLeft,    L::kVertical,   L::kUpperRight,  // B8-BB
    L::kLowerRight, L::kLowerRight, L::kLowerRight, L::kUpperRight,  // BC-BF
    L::kLowerLeft,  L::kTeeUp,      L::kTeeDown,    L::kTeeRight,    // C0-C3
    L::kHorizontal, L::kCross,      L::kTeeRight,   L::kTeeRight,    // C4-C7
    L::kLowerLeft,  L::kUpperLeft,  L::kTeeUp,      L::kTeeDown,     // C8-CB
    L::kTeeRight,   L::kHorizontal, L::kCross,      L::kTeeUp,       // CC-CF
    L::kTeeUp,      L::kTeeDown,    L::kTeeDown,    L::kLowerLeft,   // D0-D3
    L::kLowerLeft,  L::kUpperLeft,  L::kUpperLeft,  L::kCross,       // D4-D7
    L::kCross,      L::kLowerRight, L::kUpperLeft,  L::kBlock,       // D8-DB
    L::kBlock,      L::kBlock,      L::kBlock,      L::kBlock,       // DC-DF
};

// ASCII stand-in of an alternate-character-set glyph, for terminals that lack the set.
char asciiOfLine(LineGlyph line) {
  switch (line) {
    case L::kHorizontal:
      return '-';
    case L::kVertical:
      return '|';
    case L::kBlock:
    case L::kShade:
    case L::kLightShade:
      return '#';
    case L::kBullet:
      return 'o';
    case L::kDiamond:
      return '+';
    case L::kDegree:
      return 'o';
    case L::kPlusMinus:
      return '#';
    case L::kArrowLeft:
      return '<';
    case L::kArrowRight:
      return '>';
    case L::kArrowUp:
      return '^';
    case L::kArrowDown:
      return 'v';
    case L::kLessEqual:
      return '<';
    case L::kGreaterEqual:
      return '>';
    case L::kPi:
      return '*';
    case L::kSterling:
      return 'L';
    case L::kNone:
      return '?';
    default:
      return '+';  // corners, tees and the cross
  }
}

LineGlyph lowLine(std::uint8_t byte) {
  switch (byte) {
    case 0x04:
      return L::kDiamond;
    case 0x07:
      return L::kBullet;
    case 0x10:
      return L::kArrowRight;
    case 0x11:
      return L::kArrowLeft;
    case 0x18:
      return L::kArrowUp;
    case 0x19:
      return L::kArrowDown;
    case 0x1A:
      return L::kArrowRight;
    case 0x1B:
      return L::kArrowLeft;
    case 0x1E:
      return L::kArrowUp;
    case 0x1F:
      return L::kArrowDown;
    default:
      return L::kNone;
  }
}

// ASCII stand-ins of the bytes 00h-1Fh that have no alternate-character-set glyph.
constexpr char kLowAscii[] = " oo****o#oo????*><|!PS-|^v><L-^v";
static_assert(sizeof(kLowAscii) == 33);

LineGlyph otherHighLine(std::uint8_t byte) {
  switch (byte) {
    case 0x9C:
      return L::kSterling;
    case 0xE3:
      return L::kPi;
    case 0xF1:
      return L::kPlusMinus;
    case 0xF2:
      return L::kGreaterEqual;
    case 0xF3:
      return L::kLessEqual;
    case 0xF8:
      return L::kDegree;
    case 0xF9:
    case 0xFA:
      return L::kBullet;
    case 0xFE:
      return L::kBlock;
    default:
      return L::kNone;
  }
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return 0x2302;
  return kHigh[byte - 0x80];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  // The other glyphs by code point, made once: from 01h, since the figure space of byte 00h only
  // shows an empty cell and is no character.
  struct Glyph {
    char32_t code_point;
    std::uint8_t byte;
  };
  static const std::vector<Glyph> glyphs = [] {
    std::vector<Glyph> made;
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
      if (byte >= 0x20 && byte < 0x7F) continue;
      made.push_back(
          {cp437ToUnicode(static_cast<std::uint8_t>(byte)), static_cast<std::uint8_t>(byte)});
    }
    std::sort(made.begin(), made.end(),
              [](const Glyph& a, const Glyph& b) { return a.code_point < b.code_point; });
    return made;
  }();
  const auto found = std::lower_bound(
      glyphs.begin(), glyphs.end(), code_point,
      [](const Glyph& glyph, char32_t wanted) { return glyph.code_point < wanted; });
  if (found == glyphs.end() || found->code_point != code_point) return std::nullopt;
  return found->byte;
}

NarrowGlyph cp437ToNarrow(std::uint8_t byte) {
  LineGlyph line = L::kNone;
  char ascii = '?';
  if (byte < 0x20) {
    line = lowLine(byte);
    ascii = kLowAscii[byte];
  } else if (byte < 0x7F) {
    ascii = static_cast<char>(byte);
  } else if (byte == 0x7F) {
    ascii = '^';
  } else if (byte >= 0xB0 && byte <= 0xDF) {
    line = kHighLines[byte - 0xB0];
  } else {
    line = otherHighLine(byte);
    ascii = kHighAscii[byte - 0x80];
  }
  if (line != L::kNone) ascii = asciiOfLine(line);
  return NarrowGlyph{line, ascii};
}

}  // namespace folian::text
