/*
 * Converts between UTF-8 and code points, and code page 437 text to UTF-8. Decoding takes one
 * character a call and keeps its place only in the caller's `pos`; encoding appends to the
 * caller's string. The page's conversion encodes each glyph once into a table that later calls
 * only read.
 */
#include "text/utf8.h"

#include <array>
#include <cstdint>

#include "text/cp437.h"

namespace folian::text {

std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  const std::uint8_t lead = byte(pos++);
  if (lead < 0x80) return lead;
  // C0h and C1h could begin only overlong forms, and F5h up only what lies past U+10FFFF: they get
  // 0, as continuation bytes do.
  const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  // `pos` is past the lead already: E2h 82h at the end of the text gives 1 + 2 > 2 and fails
  // before a read out of bounds.
  if (length == 0 || pos + static_cast<std::size_t>(length - 1) > utf8.size()) return std::nullopt;
  // The second byte also rules out the overlong forms, the surrogates and what lies past U+10FFFF.
  const std::uint8_t second = byte(pos);
  const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return std::nullopt;
  // The mask keeps the lead's payload: E2h 82h ACh gives 2h, then 82h, then 20ACh.
  char32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const std::uint8_t next = byte(pos + static_cast<std::size_t>(i) - 1);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Moved only once every byte has passed, so a failure leaves `pos` just after the lead.
  pos += static_cast<std::size_t>(length - 1);
  return code;
}

// One, two and three bytes carry 7, 11 and 16 bits, hence the bounds: U+00E9 becomes C3h A9h.
void appendUtf8(char32_t character, std::string& out) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view cp437) {
  // The UTF-8 of each byte's glyph, made once.
  static const std::array<std::string, 256> kGlyphs = [] {
    std::array<std::string, 256> made;
    for (int byte = 0; byte < 256; ++byte) {
      appendUtf8(cp437ToUnicode(static_cast<std::uint8_t>(byte)),
                 made[static_cast<std::size_t>(byte)]);
    }
    return made;
  }();
  std::string out;
  out.reserve(cp437.size());
  for (const char byte : cp437) {
    const auto value = static_cast<std::uint8_t>(byte);
    // 7Fh is left to the table, since its glyph is not ASCII.
    if (value >= 0x20 && value < 0x7F) {
      out += byte;
    } else {
      out += kGlyphs[value];
    }
  }
  return out;
}

}  // namespace folian::text
