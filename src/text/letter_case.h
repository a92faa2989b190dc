#pragma once

#include <cstdint>

namespace folian::text {

// The upper-case form of a code page 437 byte: a-z, and the accented small letters whose capital
// the page holds (é to É, ñ to Ñ ...); every other byte as it is. The one upper-casing of the
// entries that upper-case ("@!") and of what is imported into their fields.
std::uint8_t upperCp437(std::uint8_t byte);

}  // namespace folian::text
