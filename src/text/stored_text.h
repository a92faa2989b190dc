#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace folian::text {

// Stored field bytes as UTF-8 text for other programs (exports), through the one glyph table of
// cp437.h: every byte 01h-FFh becomes the character the screen shows for it, so that each comes
// back as the same byte through unicodeToCp437; byte 00h, which the screen shows as an empty
// cell (cp437ToUtf8 of utf8.h gives its figure space), becomes a blank. Made for speed: an
// export puts every field of a catalog through it.

// The UTF-8 of `byte` as stored text: one to three bytes.
std::string_view storedByteUtf8(std::uint8_t byte);

// Appends the UTF-8 of every byte of `bytes`.
void appendStoredUtf8(std::string& out, std::string_view bytes);

}  // namespace folian::text
