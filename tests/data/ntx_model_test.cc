// The index against a model: the same inserts and removes applied to an NtxIndex and to an
// ordered set of (key, record), with the scans compared and the file checked by the walker.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/error.h"
#include "data/ntx_fixtures.h"
#include "support/damage.h"
#include "support/ntx_walker.h"

namespace folian::data {
namespace {

using Model = std::set<std::pair<std::string, std::uint32_t>>;

struct ModelCase {
  const char* name;
  int keySize;
  int maxItem;  // 0: the standard for the key size
  int inserts;
  int distinctKeys;
};

void PrintTo(const ModelCase& c, std::ostream* out) {
  *out << c.name;
}

class NtxModelTest : public ::testing::TestWithParam<ModelCase> {
 protected:
  // Keys from a small set, so many entries share one; the leading byte includes bytes above 7Fh
  // so that keys must compare as unsigned bytes.
  std::string randomKey() {
    static constexpr char kLead[] = {' ', 'A', 'z', '\x7F', '\x80', '\xE9', '\xFF'};
    const int n = static_cast<int>(rng_() % GetParam().distinctKeys);
    std::string key =
        std::string(1, kLead[n % sizeof kLead]) + testing::numberedKey(n, GetParam().keySize - 1);
    return key;
  }

  void checkAgainstModel(NtxIndex& index, const Model& model) {
    const std::vector<IndexEntry> scanned = testing::scan(index);
    ASSERT_EQ(scanned.size(), model.size());
    ASSERT_EQ(index.size(), model.size());
    auto expected = model.begin();
    for (const IndexEntry& entry : scanned) {
      ASSERT_EQ(entry.key, expected->first);
      ASSERT_EQ(entry.record, expected->second);
      ++expected;
    }
    const testing::WalkReport report =
        testing::walkNtx(testing::bytesOf(index), {GetParam().maxItem, true});
    ASSERT_TRUE(report.problems.empty()) << testing::describe(report);
    ASSERT_EQ(report.entries.size(), model.size());
    EXPECT_EQ(report.depth, index.depth());
    // What is on disk is the whole state: a fresh open sees the same entries.
    EXPECT_EQ(testing::scan(testing::openBytes(testing::bytesOf(index))), scanned);
  }

  std::mt19937 rng_{20261222};
};

TEST_P(NtxModelTest, InsertsAndRemovesMatchTheModel) {
  const ModelCase& c = GetParam();
  NtxIndex index = testing::openBytes(testing::buildBytes({}, c.keySize, c.maxItem));
  Model model;
  int changes = 0;

  // Insert in random record order.
  std::vector<std::uint32_t> records(c.inserts);
  for (int i = 0; i < c.inserts; ++i) records[i] = std::uint32_t(i + 1);
  std::shuffle(records.begin(), records.end(), rng_);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string key = randomKey();
    index.insert(key, records[i]);
    model.emplace(key, records[i]);
    ++changes;
    if (i % (records.size() / 4) == 0) checkAgainstModel(index, model);
  }
  checkAgainstModel(index, model);
  const int fullDepth = index.depth();

  // Remove most entries in random order, with some inserts among them.
  std::vector<std::pair<std::string, std::uint32_t>> present(model.begin(), model.end());
  std::shuffle(present.begin(), present.end(), rng_);
  std::uint32_t nextRecord = std::uint32_t(c.inserts) + 1;
  for (std::size_t i = 0; i < present.size() * 3 / 4; ++i) {
    index.remove(present[i].first, present[i].second);
    model.erase(present[i]);
    ++changes;
    if (i % 3 == 0) {
      const std::string key = randomKey();
      index.insert(key, nextRecord);
      model.emplace(key, nextRecord++);
      ++changes;
    }
    if (i % 500 == 0) checkAgainstModel(index, model);
  }
  checkAgainstModel(index, model);

  // And then all of them.
  while (!model.empty()) {
    const auto victim = std::next(model.begin(), rng_() % model.size());
    index.remove(victim->first, victim->second);
    model.erase(victim);
    ++changes;
  }
  checkAgainstModel(index, model);
  EXPECT_EQ(index.depth(), 1);
  EXPECT_FALSE(index.first().valid());
  EXPECT_EQ(testing::peek16(testing::bytesOf(index), 2), std::uint32_t(changes % 65536))
      << "version counter";

  const NtxIndex::Stats& s = index.stats();
  EXPECT_GE(fullDepth, 3);
  EXPECT_GT(s.splits, 0u);
  EXPECT_GE(s.rootSplits, std::uint64_t(fullDepth - 1));
  EXPECT_GT(s.borrows, 0u);
  EXPECT_GT(s.merges, 0u);
  EXPECT_GE(s.rootShrinks, std::uint64_t(fullDepth - 1));
}

INSTANTIATE_TEST_SUITE_P(Shapes, NtxModelTest,
                         ::testing::Values(ModelCase{"FourKeysAPage", 6, 4, 3000, 200},
                                           ModelCase{"ThreeKeysAPage", 6, 3, 1500, 40},
                                           ModelCase{"TitleKeys", 11, 0, 6000, 300},
                                           ModelCase{"WideKeys", 64, 0, 3000, 50}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(NtxIndexTest, EditsOnFullPagesReuseThePagesMergesFree) {
  // A fresh build has full pages: each insert splits a leaf and each remove merges it back.
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 100; ++i)
    entries.push_back({testing::numberedKey(2 * i, 5), std::uint32_t(i + 1)});
  NtxIndex index = testing::openBytes(testing::buildBytes(entries, 5, 4));
  for (int round = 0; round < 400; ++round) {
    const std::string key = testing::numberedKey(2 * (round % 100) + 1, 5);
    index.insert(key, 1000);
    index.remove(key, 1000);
  }
  EXPECT_EQ(testing::scan(index), entries);
  const testing::WalkReport report = testing::walkNtx(testing::bytesOf(index), {4, true});
  EXPECT_TRUE(report.problems.empty()) << testing::describe(report);
  // Without reuse, every merge would leave one page behind.
  const int unreachable = int(testing::bytesOf(index).size() / 1024) - 1 - report.pages;
  EXPECT_GT(index.stats().merges, 40u);
  EXPECT_LE(unreachable, 2) << index.stats().merges << " merges";
}

TEST(NtxIndexTest, RefusesMissingDuplicateAndMisshapenEntries) {
  NtxIndex index = testing::openBytes(testing::buildBytes({{"AAAA", 1}, {"BBBB", 2}}, 4));
  const auto expectError = [&](auto&& call, DataError::Kind kind, const std::string& text) {
    try {
      call();
      ADD_FAILURE() << "no error for " << text;
    } catch (const DataError& e) {
      EXPECT_EQ(e.kind(), kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
  };
  expectError([&] { index.remove("AAAA", 2); }, DataError::Kind::kCorruption,
              "TEST.NTX: has no entry for record 2 under key \"AAAA\"");
  expectError([&] { index.insert("BBBB", 2); }, DataError::Kind::kInvalidArgument,
              "already holds record 2 under key \"BBBB\"");
  expectError([&] { index.insert("CCC", 3); }, DataError::Kind::kInvalidArgument,
              "key of 3 bytes given to an index of 4-byte keys");
  expectError([&] { index.insert("CCCC", 0); }, DataError::Kind::kInvalidArgument,
              "record number 0");
  EXPECT_EQ(testing::scan(index), (std::vector<IndexEntry>{{"AAAA", 1}, {"BBBB", 2}}));
}

}  // namespace
}  // namespace folian::data
