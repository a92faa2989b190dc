#pragma once

#include <cstdint>
#include <cstring>

namespace folian::data {

// Eight bytes at `p` as a number, read in one load wherever they stand (the same number for the
// same bytes on a machine): what the eight-at-a-time comparisons, matches and hashes work on.
inline std::uint64_t load8(const char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace folian::data
