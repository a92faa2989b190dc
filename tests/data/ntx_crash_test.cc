// A change cut short by a failed write (a full disk, a crash) must leave a file that opens or is
// refused with a DataError, and that is never silently out of step: when it opens with as many
// entries as the finished change would have, they are exactly those entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/memory_env.h"
#include "data/ntx_fixtures.h"
#include "support/fault_env.h"

namespace folian::data {
namespace {

using testing::Call;
using testing::Fault;

struct Change {
  bool insert;
  IndexEntry entry;
};

void apply(NtxIndex& index, const Change& change) {
  if (change.insert) {
    index.insert(change.entry.key, change.entry.record);
  } else {
    index.remove(change.entry.key, change.entry.record);
  }
}

TEST(NtxCrashTest, EveryWriteOfEveryChangeCanFailSafely) {
  std::vector<IndexEntry> initial;
  for (int i = 0; i < 60; ++i) {
    initial.push_back({testing::numberedKey(2 * i, 5), std::uint32_t(i + 1)});
  }
  std::vector<Change> changes;
  for (int i = 0; i < 40; ++i) {
    changes.push_back({true, {testing::numberedKey(2 * i + 1, 5), std::uint32_t(100 + i)}});
  }
  std::vector<IndexEntry> victims = initial;
  std::shuffle(victims.begin(), victims.end(), std::mt19937(7));
  for (const IndexEntry& victim : victims) changes.push_back({false, victim});

  std::string bytes = testing::buildBytes(initial, 5, 4);
  int cutShort = 0;
  for (const Change& change : changes) {
    NtxIndex reference = testing::openBytes(bytes);
    apply(reference, change);
    const std::vector<IndexEntry> after = testing::scan(reference);

    for (int failing = 1;; ++failing) {
      SCOPED_TRACE("change on record " + std::to_string(change.entry.record) + ", write " +
                   std::to_string(failing) + " fails");
      MemoryEnv memory;
      memory.setFile("TEST.NTX", bytes);
      testing::FaultEnv full(memory, {Call::kWrite, failing, Fault::kFail, ENOSPC, true});
      NtxIndex index = NtxIndex::open(full.openFile("TEST.NTX", OpenMode::kReadWrite, false));
      try {
        apply(index, change);
        EXPECT_EQ(memory.fileBytes("TEST.NTX"), testing::bytesOf(reference));
        break;  // every write went through
      } catch (const DataError& e) {
        ASSERT_EQ(e.kind(), DataError::Kind::kIOError) << e.what();
      }
      ++cutShort;
      EXPECT_THROW(index.insert("ZZZZZ", 999), DataError) << "used after a failed write";
      try {
        const NtxIndex reopened = testing::openBytes(memory.fileBytes("TEST.NTX"));
        const std::vector<IndexEntry> found = testing::scan(reopened);
        if (found.size() == after.size()) {
          EXPECT_EQ(found, after);
        }
      } catch (const DataError& e) {
        EXPECT_EQ(e.kind(), DataError::Kind::kCorruption) << e.what();
      }
    }
    bytes = testing::bytesOf(reference);
  }
  EXPECT_GT(cutShort, 2 * int(changes.size()));
  EXPECT_EQ(testing::openBytes(bytes).size(), 40u);
}

}  // namespace
}  // namespace folian::data
