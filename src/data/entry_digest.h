#pragma once

// An order-independent digest of (key, record number) pairs: the sum of one 64-bit hash per
// pair. An index walk and a pass over the table's records give the same digest iff (with
// overwhelming likelihood) the index holds exactly the table's keys, each under its record,
// whatever order either sees them in. A pair added or taken away moves the sum by its hash, so a
// digest is kept up to date through inserts and removes for the cost of one hash.

#include <cstdint>
#include <string_view>

#include "data/words.h"

namespace folian::data {

// The hash of one pair: the key's bytes folded sixteen at a time by independent multiplies (so
// the work per key is short whatever its width; the last block overlaps the one before it when
// the width is not a multiple of sixteen), then mixed with the record number. Reads only the
// key's own bytes.
[[gnu::always_inline]] inline std::uint64_t entryHash(std::string_view key, std::uint32_t record) {
  constexpr std::uint64_t kOddA = 0x9E3779B97F4A7C15ull, kOddB = 0xC2B2AE3D27D4EB4Full;
  const char* p = key.data();
  const std::size_t n = key.size();
  std::uint64_t sum = n * 0x27D4EB2F165667C5ull;
  const auto fold = [&](std::uint64_t a, std::uint64_t b, std::uint64_t place) {
    // Each block is offset by constants that depend on where it stands, so moving bytes within
    // a key changes its hash.
    const unsigned __int128 product =
        static_cast<unsigned __int128>(a + kOddA * place) * (b + kOddB * place);
    sum += static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  };
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) fold(load8(p + i), load8(p + i + 8), i + 1);
    if (i < n) fold(load8(p + n - 16), load8(p + n - 8), i + 1);
  } else if (n >= 8) {
    fold(load8(p), load8(p + n - 8), 1);
  } else {
    std::uint64_t a = 0;
    for (std::size_t i = 0; i < n; ++i)
      a |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    fold(a, 0, 1);
  }
  // One more multiply mixes the folded key with the record number.
  const unsigned __int128 product = static_cast<unsigned __int128>(sum ^ 0xFF51AFD7ED558CCDull) *
                                    (std::uint64_t{record} * 0xC4CEB9FE1A85EC53ull + kOddB);
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

}  // namespace folian::data
