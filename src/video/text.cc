/*
 * Turns UTF-8 into one code page 437 byte per decoded character. decode() moves the position on by
 * at least one byte on each path, so the loop in cp437() ends on malformed input too.
 */
#include "video/text.h"

#include <cstdint>

#include "text/cp437.h"

namespace folian::video {

namespace {

// Decodes one UTF-8 sequence at `pos`, advancing it; malformed bytes decode as U+FFFD.
char32_t decode(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return U'\uFFFD';
  }
  // The mask keeps the lead byte's payload bits. For "═" (E2 95 90) the code grows from 2 to 0x95
  // to 0x2550.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      // Only the lead byte is passed, so the byte that broke the sequence is decoded afresh and an
      // ASCII letter there is kept.
      ++pos;
      return U'\uFFFD';
    }
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  pos += length;
  return code;
}

}  // namespace

std::string cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t code = decode(utf8, pos);
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
      continue;
    }
    const std::optional<std::uint8_t> byte = text::unicodeToCp437(code);
    out.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return out;
}

}  // namespace folian::video
