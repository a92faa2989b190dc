// Which records of a table hold every word: runs of records looked at in parts at once, the
// last records of a run read without reading past its end, flags of deleted and damaged records.
#include "catalog/record_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "support/find_cases.h"
#include "support/temp_dir.h"
#include "text/fold.h"

namespace folian::catalog {
namespace {

// Records of 13 bytes: the flag and one field of 12.
constexpr std::size_t kLength = 13;

std::string runOf(std::uint32_t count) {
  std::string bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string record(kLength, ' ');
    const std::string number = std::to_string(i);
    record.replace(1, number.size(), number);
    if (i % 7 == 3) record.replace(9, 2, "S\x82");  // "SE" folded
    if (i % 11 == 0) record[0] = '*';               // deleted
    bytes += record;
  }
  return bytes;
}

// A run large enough to be looked at in parts, ending where the memory ends (ASan knows), so the
// last records cannot be read ahead of: found is what looking at each record alone finds.
TEST(RecordFindTest, ALargeRunFindsWhatEachRecordAloneHolds) {
  for (const std::uint32_t count : {1u, 2u, 5u, 40000u}) {
    SCOPED_TRACE(count);
    const std::string bytes = runOf(count);
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const text::WordSearch search(text::matchWords("se"), {{1, 12}}, kLength);
    FoundRecords found;
    EXPECT_EQ(found.take(search, 1, count, exact.data(), data::posixEnv()), 0u);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (i % 7 == 3 && i % 11 != 0) expected.push_back(i + 1);
    }
    EXPECT_EQ(found.records(), expected);
    EXPECT_EQ(found.holds(4), count > 3);
    EXPECT_FALSE(found.holds(count + 1));
  }
}

TEST(RecordFindTest, TheFirstDamagedFlagIsToldAndRunsFollowOneAnother) {
  std::string bytes = runOf(40000);
  bytes[kLength * 30000] = 'X';
  bytes[kLength * 20000] = '\0';
  const text::WordSearch search(text::matchWords("se"), {{1, 12}}, kLength);
  FoundRecords found;
  EXPECT_EQ(found.take(search, 1, 20000, bytes.data(), data::posixEnv()), 0u);
  EXPECT_EQ(found.take(search, 20001, 20000, bytes.data() + kLength * 20000, data::posixEnv()),
            20001u);
  EXPECT_TRUE(found.holds(4));
  EXPECT_TRUE(found.holds(20000 + 2 + 1)) << "found in the second run";
}

// The find through the engine: the open table's records, whatever order it is open in.
TEST(RecordFindTest, FindsInTheOpenTable) {
  testing::TempDir dir;
  admin::initCatalogs(dir.path(), false);
  data::Table table(dir.path());
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  testing::addFindRecords(table);
  table.goTop();
  const FoundRecords found = findRecords(table, recordSearch(table, text::matchWords("KITCHEN")));
  EXPECT_EQ(found.records(), (std::vector<std::uint32_t>{1, 8}));
  EXPECT_EQ(table.recordNumber(), 8u) << "the first title in title order stays current";
}

}  // namespace
}  // namespace folian::catalog
