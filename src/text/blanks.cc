#include "text/blanks.h"

#include <cstdint>
#include <cstring>

namespace folian::text {

std::string_view withoutTrailingBlanks(std::string_view text) {
  // Fields are mostly blanks at their end (a 64-character title holds a few words): they are
  // taken off eight at a time, the rest one by one.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t size = text.size();
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + size - 8, sizeof word);
    if (word != kEightBlanks) break;
    size -= 8;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

}  // namespace folian::text
