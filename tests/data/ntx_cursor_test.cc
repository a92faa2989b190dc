/*
 * Checks seeking and walking with index cursors against a plain sorted list of the same entries.
 * The fixture builds the list, writes it out as an index and opens that, so position i in the list
 * must match the i-th entry a cursor reaches. A linear scan gives the expected landing place of a
 * seek, and the walks then step both ways from there, off either end, and back and forth on copied
 * cursors. An index with no entries is tested without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ntx_fixtures.h"

namespace folian::data {
namespace {

// 1500 entries over 5-byte keys "K0000" .. with three records each, some keys with high bytes,
// in pages of four keys so that walks cross many levels.
std::vector<IndexEntry> sampleEntries() {
  std::vector<IndexEntry> entries;
  std::uint32_t record = 1;
  for (int k = 0; k < 500; ++k) {
    std::string key = testing::numberedKey(k * 2, 5);  // even numbers only: gaps to seek into
    // Overwrites a leading zero. E0h sorts after 'K' only when bytes compare as unsigned, so the
    // list is in order past entry 1350 (450 * 3) only under that rule.
    key[0] = k < 450 ? 'K' : '\xE0';
    for (int r = 0; r < 3; ++r) entries.push_back({key, record++});
  }
  return entries;
}

// Index of the first entry whose key is >= prefix over the prefix's length, as a plain scan.
std::size_t expectedSeek(const std::vector<IndexEntry>& entries, std::string_view prefix) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // substr stops at the key's end, so a longer prefix is compared with the whole key: "K00000"
    // passes over "K0000" and lands on "K0002", entry 3.
    const std::string_view head = std::string_view(entries[i].key).substr(0, prefix.size());
    if (head > prefix || (head == prefix && prefix.size() <= entries[i].key.size())) return i;
  }
  return entries.size();
}

class NtxCursorTest : public ::testing::Test {
 protected:
  std::vector<IndexEntry> entries_ = sampleEntries();
  // Must stay declared after entries_, which its initialiser reads.
  NtxIndex index_ = testing::openBytes(testing::buildBytes(entries_, 5, 4));
};

TEST_F(NtxCursorTest, SeekFindsTheFirstEntryAtOrAfterThePrefix) {
  ASSERT_GE(index_.depth(), 4);
  // The E0h literals are split because a hex escape would swallow the digits after it. "K0003"
  // falls in a gap and lands on "K0004", entry 6; "K0899" and "L" both land on entry 1350; "\xFF"
  // is past the end.
  const std::vector<std::string> prefixes = {"",
                                             "K",
                                             "K0",
                                             "K0002",
                                             "K0003",
                                             "K0898",
                                             "K0899",
                                             "K09",
                                             "L",
                                             "\xE0",
                                             "\xE0"
                                             "0900",
                                             "\xE0"
                                             "0999",
                                             "\xE0"
                                             "1",
                                             "\xFF",
                                             " ",
                                             "K0004 ",
                                             "K00000"};
  for (const std::string& prefix : prefixes) {
    SCOPED_TRACE("prefix \"" + prefix + "\"");
    const std::size_t want = expectedSeek(entries_, prefix);
    NtxIndex::Cursor cursor = index_.seek(prefix);
    if (want == entries_.size()) {
      EXPECT_FALSE(cursor.valid());
      continue;
    }
    ASSERT_TRUE(cursor.valid());
    EXPECT_EQ(cursor.entry(), entries_[want]);
    // From there, both ways agree with the list.
    NtxIndex::Cursor back = cursor;
    for (std::size_t i = want; i < std::min(want + 10, entries_.size()); ++i, cursor.next()) {
      ASSERT_TRUE(cursor.valid());
      ASSERT_EQ(cursor.entry(), entries_[i]);
    }
    // i is compared before it drops, so the body runs from want down to want - 10, or to 0 near
    // the start: want = 6 checks seven entries.
    for (std::size_t i = want + 1; i-- > (want >= 10 ? want - 10 : 0); back.prev()) {
      ASSERT_TRUE(back.valid());
      ASSERT_EQ(back.entry(), entries_[i]);
    }
  }
}

TEST_F(NtxCursorTest, WalksBothWaysOverTheWholeIndexAndStopsAtTheEnds) {
  NtxIndex::Cursor cursor = index_.first();
  std::vector<IndexEntry> forward;
  NtxIndex::Cursor last;
  for (; cursor.valid(); cursor.next()) {
    forward.push_back(cursor.entry());
    // The loop leaves cursor past the end, so the backward walk needs this copy of the last valid
    // position.
    last = cursor;
  }
  EXPECT_EQ(forward, entries_);
  cursor.next();  // past the end stays invalid
  EXPECT_FALSE(cursor.valid());

  std::vector<IndexEntry> backward;
  for (; last.valid(); last.prev()) backward.push_back(last.entry());
  EXPECT_EQ(std::vector<IndexEntry>(backward.rbegin(), backward.rend()), entries_);

  NtxIndex::Cursor first = index_.first();
  first.prev();
  EXPECT_FALSE(first.valid());
}

TEST_F(NtxCursorTest, CopiesMoveIndependentlyAndTurnAroundAnywhere) {
  NtxIndex::Cursor a = index_.seek("K0100");
  NtxIndex::Cursor b = a;
  b.next();
  EXPECT_EQ(a.entry(), entries_[150]);
  EXPECT_EQ(b.entry(), entries_[151]);
  // Zig-zag: forward three, back two, across page and level boundaries.
  std::size_t at = 150;
  for (int round = 0; round < 400; ++round) {
    for (int i = 0; i < 3; ++i) a.next();
    for (int i = 0; i < 2; ++i) a.prev();
    // Each round nets one step, so at ends at 550 and the walk stays clear of both ends.
    at += 1;
    ASSERT_TRUE(a.valid());
    ASSERT_EQ(a.entry(), entries_[at]) << "round " << round;
  }
}

TEST(NtxCursorEmptyTest, EmptyIndexHasNoEntries) {
  NtxIndex index = testing::openBytes(testing::buildBytes({}, 5));
  EXPECT_FALSE(index.first().valid());
  EXPECT_FALSE(index.seek("A").valid());
  EXPECT_FALSE(index.seek("").valid());
}

}  // namespace
}  // namespace folian::data
