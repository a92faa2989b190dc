#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folian::text {

// UTF-8 as RFC 3629 defines it: one to four bytes a code point, the shortest form only, no
// surrogates (D800h-DFFFh), nothing past 10FFFFh.

// The code point whose sequence starts at text[at], moving `at` past it; nothing, with `at`
// unchanged, when the bytes there are no valid sequence (a stray continuation byte, a longer
// form than needed, a surrogate, a code point past 10FFFFh, or a sequence cut off by the end).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at);

// Appends the UTF-8 sequence of `code_point`. REQUIRES: a code point decodeUtf8 accepts.
void appendUtf8(std::string& out, char32_t code_point);

}  // namespace folian::text
