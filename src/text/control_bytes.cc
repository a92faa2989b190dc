#include "text/control_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace folian::text {

bool isControlByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7f;
}

// Eight bytes at a time: a listing asks it of every byte of every field it prints. A word has a
// byte below n (n <= 128) exactly when (word - n in every byte) & ~word has a high bit set; a
// byte 7Fh is a zero byte of word ^ 7F..7F.
bool holdsControlByte(std::string_view bytes) {
  constexpr std::uint64_t kEach = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x80 * kEach;
  const auto hasByteBelow = [](std::uint64_t word, std::uint64_t n) {
    return ((word - n * kEach) & ~word & kHighBits) != 0;
  };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if (hasByteBelow(word, 0x20) || hasByteBelow(word ^ (0x7f * kEach), 1)) return true;
  }
  return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), isControlByte);
}

}  // namespace folian::text
