// Indexes as other writers leave them: equal keys newest first or in any order. They open,
// count, list, seek and take updates as well as our own, and check sound; what stays refused
// is a key out of order or one entry standing twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/compare.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/table.h"
#include "ntx_fixtures.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

enum class EqualKeys { kNewestFirst, kShuffled };

// Our own small writer of such files: the entries sorted by key alone, the records of each key
// reversed or shuffled, in pages of `maxItem` keys so that runs of equal keys cross pages.
std::vector<IndexEntry> foreignOrder(std::vector<IndexEntry> entries, EqualKeys order,
                                     unsigned seed) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  std::mt19937 random(seed);
  for (auto run = entries.begin(); run != entries.end();) {
    const auto end =
        std::find_if(run, entries.end(), [&](const IndexEntry& e) { return e.key != run->key; });
    if (order == EqualKeys::kNewestFirst) {
      std::sort(run, end,
                [](const IndexEntry& a, const IndexEntry& b) { return a.record > b.record; });
    } else {
      std::shuffle(run, end, random);
    }
    run = end;
  }
  return entries;
}

// The pages of a file built from the same number of keys, with every entry rewritten in walk
// order: the tree of a writer that stores its entries exactly as `stored` lists them.
class RecordRewriter {
 public:
  RecordRewriter(std::string& bytes, const std::vector<IndexEntry>& stored)
      : bytes_(bytes), stored_(stored) {}

  void run() { visit(get32(4)); }

 private:
  std::uint32_t get16(std::size_t at) const {
    return static_cast<unsigned char>(bytes_[at]) | static_cast<unsigned char>(bytes_[at + 1]) << 8;
  }
  std::uint32_t get32(std::size_t at) const { return get16(at) | get16(at + 2) << 16; }

  void visit(std::uint32_t page) {
    const std::uint32_t count = get16(page);
    for (std::uint32_t i = 0; i <= count; ++i) {
      const std::size_t item = page + get16(page + 2 + 2 * i);
      if (get32(item) != 0) visit(get32(item));
      if (i == count) break;
      const IndexEntry& entry = stored_.at(next_++);
      for (std::size_t b = 0; b < 4; ++b) {
        bytes_[item + 4 + b] = static_cast<char>(entry.record >> (8 * b));
      }
      bytes_.replace(item + 8, entry.key.size(), entry.key);
    }
  }

  std::string& bytes_;
  const std::vector<IndexEntry>& stored_;
  std::size_t next_ = 0;
};

std::string foreignBytes(const std::vector<IndexEntry>& stored, int keySize, int maxItem,
                         std::string_view expression = "TITLE") {
  std::vector<IndexEntry> sorted = stored;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < sorted.size(); ++i)
    sorted[i].record = static_cast<std::uint32_t>(i + 1);
  std::string bytes = testing::buildBytes(sorted, keySize, maxItem, expression);
  RecordRewriter(bytes, stored).run();
  return bytes;
}

void writeForeignIndex(const std::filesystem::path& path, std::string_view expression, int keySize,
                       const std::vector<IndexEntry>& entries, int maxItem) {
  testing::writeBytes(path, foreignBytes(entries, keySize, maxItem, expression));
}

std::vector<IndexEntry> keysOf(Table& table, std::string_view field) {
  std::vector<IndexEntry> entries;
  table.open(catalog::regularCatalog().table);
  for (; !table.eof(); table.skip()) entries.push_back({table.field(field), table.recordNumber()});
  return entries;
}

TEST(ForeignIndexTest, EqualKeysInAnyOrderOpenWalkAndTakeRemovesAndInserts) {
  // 600 entries over 7 keys, in pages of 4 keys: every run crosses many pages and levels.
  std::vector<IndexEntry> entries;
  for (std::uint32_t r = 1; r <= 600; ++r) entries.push_back({testing::numberedKey(r % 7, 8), r});
  for (const EqualKeys order : {EqualKeys::kNewestFirst, EqualKeys::kShuffled}) {
    const std::vector<IndexEntry> stored = foreignOrder(entries, order, 5);
    NtxIndex index = testing::openBytes(foreignBytes(stored, 8, 4));
    EXPECT_FALSE(index.recordOrdered());
    EXPECT_EQ(index.size(), 600u);
    EXPECT_EQ(testing::scan(index), stored);

    // Every entry is found wherever it stands among its equal keys.
    std::vector<IndexEntry> removing = stored;
    std::shuffle(removing.begin(), removing.end(), std::mt19937(9));
    std::multimap<std::string, std::uint32_t> left;
    for (const IndexEntry& e : stored) left.emplace(e.key, e.record);
    for (std::size_t i = 0; i < removing.size(); ++i) {
      index.remove(removing[i].key, removing[i].record);
      if (i % 97 == 0) {
        const auto report =
            testing::walkNtx(testing::bytesOf(index), {.maxItem = 4, .anyEqualKeyOrder = true});
        EXPECT_TRUE(report.problems.empty()) << testing::describe(report);
        EXPECT_EQ(report.entries.size(), stored.size() - i - 1);
      }
    }
    EXPECT_EQ(index.size(), 0u);
    // Inserted back, they are found again; one already there is refused.
    for (const IndexEntry& e : removing) index.insert(e.key, e.record);
    EXPECT_THROW(index.insert(removing[3].key, removing[3].record), DataError);
    EXPECT_EQ(index.size(), 600u);
  }
}

TEST(ForeignIndexTest, AnEntryStandingTwiceOrAKeyOutOfOrderIsStillRefused) {
  std::vector<IndexEntry> entries;
  for (std::uint32_t r = 1; r <= 40; ++r) entries.push_back({testing::numberedKey(r % 3, 8), r});
  std::vector<IndexEntry> twice = foreignOrder(entries, EqualKeys::kShuffled, 3);
  // Record 9 again, far from its first place in the same run.
  const auto at =
      std::find_if(twice.begin(), twice.end(), [](const IndexEntry& e) { return e.record == 9; });
  const auto runEnd =
      std::find_if(at, twice.end(), [&](const IndexEntry& e) { return e.key != at->key; });
  twice.insert(runEnd, *at);
  try {
    testing::openBytes(foreignBytes(twice, 8, 4));
    FAIL() << "an entry standing twice was accepted";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("record 9 has two entries"), std::string::npos)
        << error.what();
  }
  std::vector<IndexEntry> outOfOrder = foreignOrder(entries, EqualKeys::kShuffled, 3);
  std::swap(outOfOrder[5], outOfOrder[30]);
  EXPECT_THROW(testing::openBytes(foreignBytes(outOfOrder, 8, 4)), DataError);
}

// The sample Regular catalog with both indexes rewritten with their equal keys in foreign
// orders: 38 records, 19 novels, two records sharing a title.
class ForeignCatalogTest : public ::testing::TestWithParam<EqualKeys> {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), /*sample=*/true);
    Table table(dir_.path());
    typeEntries_ = foreignOrder(keysOf(table, catalog::kType), GetParam(), 11);
    titleEntries_ = foreignOrder(keysOf(table, catalog::kTitle), GetParam(), 12);
    table.close();
    writeForeignIndex(dir_ / "RTYPE.NTX", "TYPE", keySize(typeEntries_), typeEntries_, 4);
    writeForeignIndex(dir_ / "RTITLE.NTX", "TITLE", keySize(titleEntries_), titleEntries_, 4);
  }

  static int keySize(const std::vector<IndexEntry>& entries) {
    return static_cast<int>(entries.front().key.size());
  }

  std::vector<std::uint32_t> walk(Table& table) {
    std::vector<std::uint32_t> records;
    for (table.goTop(); !table.eof(); table.skip()) records.push_back(table.recordNumber());
    return records;
  }

  static std::vector<std::uint32_t> recordsOf(const std::vector<IndexEntry>& entries) {
    std::vector<std::uint32_t> records;
    for (const IndexEntry& e : entries) records.push_back(e.record);
    return records;
  }

  TempDir dir_;
  std::vector<IndexEntry> typeEntries_, titleEntries_;
};

TEST_P(ForeignCatalogTest, CountsListsSeeksUpdatesPacksAndChecksSound) {
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir_.path())), std::vector<std::string>{});
  Table table(dir_.path());
  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 19u);
  EXPECT_EQ(table.countAll(), 38u);
  EXPECT_EQ(walk(table), recordsOf(typeEntries_));
  // goRecord finds each record's entry wherever it stands among its equal keys.
  for (std::size_t i = 0; i < typeEntries_.size(); ++i) {
    ASSERT_TRUE(table.goRecord(typeEntries_[i].record));
    table.skip();
    EXPECT_EQ(table.recordNumber(), i + 1 < typeEntries_.size() ? typeEntries_[i + 1].record : 0u);
  }

  // Locate stops on the first novel the index lists, whether found by a seek on the
  // controlling index or by a pass over the records.
  const auto firstNovel = std::find_if(typeEntries_.begin(), typeEntries_.end(),
                                       [](const IndexEntry& e) { return matches(e.key, "NOVEL"); });
  table.locate(catalog::kType, "NOVEL");
  EXPECT_EQ(table.recordNumber(), firstNovel->record);
  table.open(catalog::regularCatalog().table, {"RTITLE", "RTYPE"});
  EXPECT_EQ(walk(table), recordsOf(titleEntries_));
  table.locate(catalog::kType, "NOVEL");
  const auto firstNovelByTitle =
      std::find_if(titleEntries_.begin(), titleEntries_.end(), [&](const IndexEntry& e) {
        return std::find_if(typeEntries_.begin(), typeEntries_.end(), [&](const IndexEntry& t) {
                 return t.record == e.record && matches(t.key, "NOVEL");
               }) != typeEntries_.end();
      });
  EXPECT_EQ(table.recordNumber(), firstNovelByTitle->record);

  // A novel in the middle of its run: equal keys before and after it.
  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  const std::uint32_t middle = (firstNovel + 9)->record;
  table.goTop();
  while (table.recordNumber() != middle) table.skip();
  table.replace(catalog::kType, "TEXT");
  table.replace(catalog::kTitle, "A NEW TITLE");
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 18u);
  table.goTop();
  while (table.recordNumber() != (firstNovel + 4)->record) table.skip();
  table.deleteRecord();
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 17u);
  EXPECT_EQ(table.countAll(), 37u);
  table.close();
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir_.path())), std::vector<std::string>{});

  table.open(catalog::regularCatalog().table, {"RTYPE", "RTITLE"});
  table.pack();
  EXPECT_EQ(table.countAll(), 37u);
  EXPECT_EQ(table.count(catalog::kType, "NOVEL"), 17u);
  table.close();
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir_.path())), std::vector<std::string>{});
  for (const char* name : {"RTYPE.NTX", "RTITLE.NTX"}) {
    const auto report = testing::walkNtx(testing::readBytes(dir_ / name));
    EXPECT_TRUE(report.problems.empty()) << name << testing::describe(report);  // ours again
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ForeignCatalogTest,
                         ::testing::Values(EqualKeys::kNewestFirst, EqualKeys::kShuffled),
                         [](const auto& info) {
                           return info.param == EqualKeys::kNewestFirst ? "NewestFirst"
                                                                        : "Shuffled";
                         });

}  // namespace
}  // namespace folian::data
