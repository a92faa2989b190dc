#include "data/entry_digest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace folian::data {
namespace {

// Every byte of a key counts, wherever it stands, for keys of every width up to 48 (the blocks
// of sixteen, the overlapping last block, the short keys): changing one byte, or swapping two
// unequal ones, changes the hash; and the record number counts.
TEST(EntryDigestTest, EveryByteAndItsPlaceAndTheRecordChangeTheHash) {
  for (std::size_t width = 1; width <= 48; ++width) {
    std::string key(width, ' ');
    for (std::size_t i = 0; i < width; ++i) key[i] = static_cast<char>('A' + i % 26);
    const std::uint64_t hash = entryHash(key, 7);
    EXPECT_EQ(entryHash(std::string(key), 7), hash);
    EXPECT_NE(entryHash(key, 8), hash) << width;
    for (std::size_t at = 0; at < width; ++at) {
      std::string changed = key;
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_NE(entryHash(changed, 7), hash) << "width " << width << ", byte " << at;
      if (at + 1 < width) {
        std::string swapped = key;
        std::swap(swapped[at], swapped[at + 1]);
        EXPECT_NE(entryHash(swapped, 7), hash) << "width " << width << ", bytes " << at;
      }
    }
  }
}

// A digest is a sum, so it holds the same pairs whatever their order; two keys that trade
// records are no longer the same pairs.
TEST(EntryDigestTest, KeysThatTradeRecordsChangeTheDigest) {
  const std::string a = "ALPHA     ", b = "BRAVO     ";
  EXPECT_NE(entryHash(a, 1) + entryHash(b, 2), entryHash(a, 2) + entryHash(b, 1));
  std::set<std::uint64_t> hashes;
  for (std::uint32_t record = 1; record <= 1000; ++record) hashes.insert(entryHash(a, record));
  EXPECT_EQ(hashes.size(), 1000u);
}

}  // namespace
}  // namespace folian::data
