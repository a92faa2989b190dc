#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folian::text {

// The character of the UTF-8 sequence at `pos` of `utf8`, moving `pos` past it; nothing (with
// `pos` past the first byte only) when the bytes there are no character: a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate or a code point past U+10FFFF.
// REQUIRES: pos < utf8.size().
std::optional<char32_t> decodeUtf8(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 of `character` to `out`. REQUIRES: a code point, no surrogate.
void appendUtf8(char32_t character, std::string& out);

// `cp437` as UTF-8, each byte as the glyph the screen shows for it (cp437.h): control bytes
// become their glyphs, so the text never acts on a terminal.
std::string cp437ToUtf8(std::string_view cp437);

}  // namespace folian::text
