#pragma once

#include <string_view>

namespace folian::text {

// `text` without the blanks at its end: a stored field as it reads ("DUNE    " is "DUNE", a
// field of blanks is ""). Only the blank (20h) counts; other bytes are kept.
std::string_view withoutTrailingBlanks(std::string_view text);

}  // namespace folian::text
