#include "data/key_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace folian::data {
namespace {

int sign(int value) {
  return (value > 0) - (value < 0);
}

// Keys of every size up to 40 bytes that differ in one byte at any place, by values on both
// sides of the sign bit and of every byte's edge: the order is memcmp's, unsigned bytes first to
// last, whatever word of eight the difference falls in (the last word overlaps the one before).
TEST(KeyCompareTest, OrdersAsUnsignedBytesFromTheFirst) {
  for (std::size_t size = 1; size <= 40; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const auto& [low, high] : {std::pair{'\x00', '\x01'}, std::pair{'\x7F', '\x80'},
                                      std::pair{'A', 'B'}, std::pair{'\x00', '\xFF'}}) {
        std::string a(size, 'M'), b(size, 'M');
        a[at] = low;
        b[at] = high;
        if (at + 1 < size) a[at + 1] = 'Z';  // a later byte must not decide
        ASSERT_EQ(sign(compareKeys(a.data(), b.data(), size)), -1) << size << " " << at;
        ASSERT_EQ(sign(compareKeys(b.data(), a.data(), size)), 1) << size << " " << at;
      }
      const std::string same(size, static_cast<char>(0x80 + at));
      ASSERT_EQ(compareKeys(same.data(), std::string(same).data(), size), 0);
    }
  }
}

}  // namespace
}  // namespace folian::data
