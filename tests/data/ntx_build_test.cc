/*
 * Builds NTX index files from sorted entries and checks that the result is a well-formed tree
 * holding just those entries. Most tests make numbered entries, build them into a byte string, run
 * a separate walker over the bytes, then reopen them as an NtxIndex and compare its scan, size and
 * depth with the walker's report. Others pin the bytes of an empty index, compare what buildFrom
 * returns with what a walk finds, and list the input a build refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/error.h"
#include "data/memory_env.h"
#include "data/ntx_fixtures.h"
#include "support/damage.h"
#include "support/ntx_walker.h"

namespace folian::data {
namespace {

using testing::buildBytes;
using testing::numberedKey;
using testing::openBytes;
using testing::walkNtx;

// Three consecutive entries share a key and differ only in record number: counts from 0 to 2 give
// key number 0 with records 1, 2 and 3. The list is thus already in the strict (key, record) order
// a build demands, and repeated keys fall across page borders too.
std::vector<IndexEntry> numbered(int count, int keySize) {
  std::vector<IndexEntry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back({numberedKey(i / 3, keySize), std::uint32_t(i + 1)});
  return entries;
}

// Builds `count` entries, checks the file with the walker, and reopens it.
void expectSoundBuild(int count, int keySize, int maxItem) {
  // A failed ASSERT leaves only this function, so a caller's loop goes on to its next size; the
  // trace tells which size failed.
  SCOPED_TRACE("count " + std::to_string(count) + ", key size " + std::to_string(keySize) +
               ", max_item " + std::to_string(maxItem));
  const std::vector<IndexEntry> entries = numbered(count, keySize);
  const std::string bytes = buildBytes(entries, keySize, maxItem);
  const testing::WalkReport report = walkNtx(bytes, {maxItem, true});
  ASSERT_TRUE(report.problems.empty()) << testing::describe(report);
  ASSERT_EQ(report.entries.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(report.entries[i].key, entries[i].key);
    ASSERT_EQ(report.entries[i].record, entries[i].record);
  }
  // The walker counts the pages it reaches from the root, and the one added is the header page. A
  // larger file would hold a page that nothing points to.
  EXPECT_EQ(bytes.size(), std::size_t(report.pages + 1) * 1024) << "pages left unreachable";
  NtxIndex index = openBytes(bytes);
  EXPECT_EQ(index.size(), std::uint64_t(count));
  EXPECT_EQ(testing::scan(index), entries);
  EXPECT_EQ(index.depth(), report.depth);
}

TEST(NtxBuildTest, EmptyBuildIsTheTwoPageEmptyIndex) {
  const std::string bytes = buildBytes({}, 11);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(testing::peek32(bytes, 4), 1024u);  // root
  EXPECT_EQ(testing::peek16(bytes, 12), 19u);   // item size
  EXPECT_EQ(testing::peek16(bytes, 18), 46u);   // max_item for 11-byte keys
  EXPECT_EQ(testing::peek16(bytes, 20), 23u);
  EXPECT_EQ(bytes.substr(22, 6), std::string("TITLE\0", 6));
  EXPECT_EQ(testing::peek16(bytes, 1024), 0u);  // count
  // There are 47 slots, one more than max_item. The first starts at 2 * 48 = 96, right behind the
  // 2-byte count and the 47 two-byte offsets; the last starts at 96 + 46 * 19 = 970 and ends at
  // 989, inside the 1024-byte page.
  for (int i = 0; i <= 46; ++i) {
    EXPECT_EQ(testing::peek16(bytes, 1024 + 2 + 2 * i), 2u * (46 + 2) + i * 19u) << "slot " << i;
  }
  const testing::WalkReport report = walkNtx(bytes);
  EXPECT_TRUE(report.problems.empty()) << testing::describe(report);
  EXPECT_TRUE(report.entries.empty());
  NtxIndex index = openBytes(bytes);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.first().valid());
  EXPECT_EQ(index.keyField(), "TITLE");
}

TEST(NtxBuildTest, StandardPagesAtTheSizesWherePagesFill) {
  for (int keySize : {8, 64}) {
    const int m = keySize == 8 ? 54 : 12;
    // A full two-level tree has m keys in the root and m in each of its m + 1 leaves: 12 + 13 * 12
    // = 168 for 64-byte keys. The counts sit on both sides of each point where a level must be
    // added.
    for (int count : {1, m, m + 1, m * (m + 1) + m, m * (m + 1) + m + 1, 4000}) {
      expectSoundBuild(count, keySize, 0);
    }
  }
}

TEST(NtxBuildTest, EverySizeUpToFourLevelsWithSmallPages) {
  // With four keys a page, every tail shape of every level shows up below 200 entries.
  for (int count = 0; count <= 200; ++count) expectSoundBuild(count, 6, 4);
  // Four levels of four-key pages hold at most 5 * 5 * 5 * 5 - 1 = 624 entries, so this size needs
  // a fifth.
  expectSoundBuild(3000, 6, 4);
  expectSoundBuild(500, 6, 2);
  expectSoundBuild(500, 6, 3);
  // Pages far more than the build's window of pages in memory, and levels deep enough that
  // the upper pages are written long after their offsets were given.
  expectSoundBuild(30000, 6, 2);
}

// What buildFrom says it wrote is what a walk of the file finds, so the file can be opened
// without the walk.
TEST(NtxBuildTest, BuildFromSaysWhatOpeningWouldFind) {
  for (const int count : {0, 1, 5000}) {
    const std::vector<IndexEntry> entries = numbered(count, 64);
    MemoryEnv env;
    const std::unique_ptr<File> file = env.openFile("TEST.NTX", OpenMode::kCreate, false);
    std::size_t next = 0;
    // The source hands out views into `entries`, which must stay unchanged while the build runs;
    // returning false ends the input.
    const NtxIndex::Built built =
        NtxIndex::buildFrom(*file, "TITLE", 64, [&](NtxIndex::EntryView& entry) {
          if (next == entries.size()) return false;
          entry = {entries[next].key, entries[next].record};
          ++next;
          return true;
        });
    const NtxIndex walked = openBytes(env.fileBytes("TEST.NTX"));
    EXPECT_EQ(built.count, walked.size()) << count;
    EXPECT_EQ(built.digest, walked.digest()) << count;
    EXPECT_EQ(built.depth, walked.depth()) << count;
    // The reopened index takes its count, digest and depth from `built`, so the scan below shows
    // that the tree itself can be read as well.
    const NtxIndex opened =
        NtxIndex::openBuilt(env.openFile("TEST.NTX", OpenMode::kReadWrite, false), built);
    EXPECT_EQ(testing::scan(opened), entries) << count;
    EXPECT_EQ(opened.size(), walked.size()) << count;
  }
}

TEST(NtxBuildTest, FillsPagesSoTheTreeIsAsShallowAsItCanBe) {
  // 54 keys a page: 54 entries fit the root leaf; 55 need two levels; 55 * 54 + 54 = 3024 two.
  EXPECT_EQ(openBytes(buildBytes(numbered(54, 8), 8)).depth(), 1);
  EXPECT_EQ(openBytes(buildBytes(numbered(55, 8), 8)).depth(), 2);
  EXPECT_EQ(openBytes(buildBytes(numbered(3024, 8), 8)).depth(), 2);
  EXPECT_EQ(openBytes(buildBytes(numbered(3025, 8), 8)).depth(), 3);
}

TEST(NtxBuildTest, RefusesEntriesOutOfOrderOrOfTheWrongSize) {
  const auto expectInvalid = [](const std::vector<IndexEntry>& entries, const std::string& text) {
    try {
      buildBytes(entries, 5);
      ADD_FAILURE() << "built " << text;
    } catch (const DataError& e) {
      EXPECT_EQ(e.kind(), DataError::Kind::kInvalidArgument);
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  expectInvalid({{"BBBBB", 1}, {"AAAAA", 2}},
                "entry 2 of the index build (record 2) does not sort");
  // Equal keys are ordered by record number, and strictly: a falling record is refused here, an
  // exact duplicate on the next line.
  expectInvalid({{"AAAAA", 2}, {"AAAAA", 1}}, "does not sort after");
  expectInvalid({{"AAAAA", 2}, {"AAAAA", 2}}, "does not sort after");
  expectInvalid({{"AAAA", 1}}, "has a key of 4 bytes, not 5");
  expectInvalid({{"AAAAA", 0}}, "record number 0");
  MemoryEnv env;
  env.setFile("USED.NTX", std::string(2048, '\0'));
  // The source yields no entry, so the refusal cannot come from the entry checks: the file already
  // has content.
  EXPECT_THROW(NtxIndex::build(*env.openFile("USED.NTX", OpenMode::kReadWrite, false), "TITLE", 5,
                               [] { return std::optional<IndexEntry>(); }),
               DataError);
  // The key must be a bare field name; an expression is refused even with no entries to index.
  EXPECT_THROW(NtxIndex::build(*env.openFile("NEW.NTX", OpenMode::kCreate, false), "LEFT(TITLE,3)",
                               5, [] { return std::optional<IndexEntry>(); }),
               DataError);
}

}  // namespace
}  // namespace folian::data
