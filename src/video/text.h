#pragma once

#include <string>
#include <string_view>

namespace folian::video {

// Converts screen text written in UTF-8 in our sources ("╔═╗", "◄─┘") into the code page 437 bytes
// the screen holds. Characters with no code page 437 form become '?'.
std::string cp437(std::string_view utf8);

}  // namespace folian::video
