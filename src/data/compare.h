#pragma once

#include <string_view>

namespace folian::data {

// The catalog's "=" comparison: `left` matches `right` when the leading characters of `left`
// equal `right`, for the length of `right`, compared by byte value. So a blank-padded field
// "GAME      " matches "GAME", every value matches "", and "FICTION" never matches
// "NON-FICTION". "<>" is its negation. Every lookup by type, title or catalog name uses it.
inline bool matches(std::string_view left, std::string_view right) {
  return left.size() >= right.size() && left.substr(0, right.size()) == right;
}

}  // namespace folian::data
