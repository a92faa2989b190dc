#pragma once

#include <string>
#include <string_view>

namespace folian::data {

// The case folding of the tables' names and keys: a-z in upper case, every other byte (code
// page 437 letters included) as it is, as UPPER() of a key expression does.
inline char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

// True iff `a` and `b` are the same ignoring the case of a-z.
inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace folian::data
