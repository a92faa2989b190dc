#pragma once

// An order-independent digest of (key, record number) pairs: the sum of one 64-bit hash per
// pair. An index walk and a pass over the table's records give the same digest iff (with
// overwhelming likelihood) the index holds exactly the table's keys, each under its record,
// whatever order either sees them in. A pair added or taken away moves the sum by its hash, so a
// digest is kept up to date through inserts and removes for the cost of one hash.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace folian::data {

// The hash of one pair: the key's bytes folded eight at a time by independent multiplies (so
// the work per key is short whatever its width), then mixed with the record number.
inline std::uint64_t entryHash(std::string_view key, std::uint32_t record) {
  constexpr std::uint64_t kOddA = 0x9E3779B97F4A7C15ull, kOddB = 0xC2B2AE3D27D4EB4Full;
  std::uint64_t sum = key.size() * 0x27D4EB2F165667C5ull;
  // Each 16-byte block is offset by constants that depend on where it stands, so moving bytes
  // within a key changes its hash.
  for (std::size_t i = 0; i < key.size(); i += 16) {
    std::uint64_t a = 0, b = 0;
    const std::size_t rest = key.size() - i;
    std::memcpy(&a, key.data() + i, rest < 8 ? rest : 8);
    if (rest > 8) std::memcpy(&b, key.data() + i + 8, rest < 16 ? rest - 8 : 8);
    const std::uint64_t place = i + 1;
    const unsigned __int128 product =
        static_cast<unsigned __int128>(a + kOddA * place) * (b + kOddB * place);
    sum += static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }
  // splitmix64's finaliser over the folded key and the record number.
  std::uint64_t z = sum ^ (std::uint64_t{record} * 0xFF51AFD7ED558CCDull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace folian::data
