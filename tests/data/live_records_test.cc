#include "data/live_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folian::data {
namespace {

// Blocks of five records with every pattern of deletion marks: the live ones end up closed up
// in their order at the front, each handed on where it then stands.
TEST(LiveRecordsTest, ClosesUpTheLiveRecordsInOrder) {
  constexpr std::size_t kLength = 4;
  for (unsigned deleted = 0; deleted < 32; ++deleted) {
    std::string block, expected;
    for (int r = 0; r < 5; ++r) {
      const std::string record =
          std::string(1, deleted >> r & 1 ? '*' : ' ') + "R" + std::to_string(r) + "x";
      block += record;
      if (record[0] == ' ') expected += record;
    }
    std::vector<std::size_t> places;
    const std::size_t kept = closeUpLiveRecords(block.data(), 5, kLength, [&](const char* record) {
      places.push_back(std::size_t(record - block.data()));
    });
    ASSERT_EQ(kept, expected.size()) << deleted;
    EXPECT_EQ(block.substr(0, kept), expected) << deleted;
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], i * kLength);
    EXPECT_EQ(places.size(), kept / kLength);
  }
}

}  // namespace
}  // namespace folian::data
