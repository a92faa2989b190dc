#include "text/blanks.h"

#include <cstdint>
#include <cstring>

namespace folian::text {

std::string_view withoutTrailingBlanks(std::string_view text) {
  // Fields are mostly blanks at their end (a 64-character title holds a few words): they are
  // taken off eight at a time, and in the last eight bytes that are not all blanks, the blanks
  // at its end are counted at once (read as a little-endian word, the field's last byte is its
  // most significant).
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t size = text.size();
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + size - 8, sizeof word);
    if (const std::uint64_t other = word ^ kEightBlanks; other != 0) {
      return text.substr(0, size - static_cast<std::size_t>(__builtin_clzll(other)) / 8);
    }
    size -= 8;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

}  // namespace folian::text
