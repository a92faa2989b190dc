#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/words.h"

namespace folian::data {

// Orders two keys of `size` bytes as unsigned bytes, eight at a time (the last eight overlap
// the ones before when the size is not a multiple of eight: bytes already found equal).
inline int compareKeys(const char* a, const char* b, std::size_t size) {
  // In the order of their bytes: the first byte the most significant.
  const auto word = [](const char* p) { return __builtin_bswap64(load8(p)); };
  if (size < 8) return std::memcmp(a, b, size);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const std::uint64_t x = word(a + i), y = word(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < size) {
    const std::uint64_t x = word(a + size - 8), y = word(b + size - 8);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace folian::data
