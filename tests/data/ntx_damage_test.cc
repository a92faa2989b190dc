// Damaged index files: each is refused at open with a message that names the file and the
// offset of what is wrong.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/ntx_fixtures.h"
#include "support/damage.h"

namespace folian::data {
namespace {

using testing::peek16;
using testing::peek32;
using testing::poke16;
using testing::poke32;

// Four keys a page and 100 entries: a tree of four levels.
std::string sampleIndex() {
  std::vector<IndexEntry> entries;
  for (int i = 0; i < 100; ++i)
    entries.push_back({testing::numberedKey(i, 5), std::uint32_t(i + 1)});
  return testing::buildBytes(entries, 5, 4);
}

// Where things are in a page of the sample (max_item 4, items of 13 bytes).
std::uint32_t rootOf(const std::string& b) {
  return peek32(b, 4);
}
// A page starts with a 2-byte key count, followed by 2-byte item offsets relative to the page, so
// i is a position in key order and not a place in the page. An item holds its child page at byte
// 0, its record at 4 and its key at 8, which makes 8 + 5 = 13 bytes.
std::uint32_t itemOffset(const std::string& b, std::uint32_t page, int i) {
  return page + peek16(b, page + 2 + 2 * i);
}
std::uint32_t childOf(const std::string& b, std::uint32_t page, int i) {
  return peek32(b, itemOffset(b, page, i));
}
// Takes the first child at each level until the child reference is 0, which marks a leaf. It needs
// that path intact, so the cases call it before they change the path.
std::uint32_t firstLeaf(const std::string& b) {
  std::uint32_t page = rootOf(b);
  while (childOf(b, page, 0) != 0) page = childOf(b, page, 0);
  return page;
}
// Looks two levels ahead, so the root must be a branch: under a lone leaf the child reference 0
// would make it read the header as a page.
std::uint32_t parentOfFirstLeaf(const std::string& b) {
  std::uint32_t page = rootOf(b);
  while (childOf(b, childOf(b, page, 0), 0) != 0) page = childOf(b, page, 0);
  return page;
}
std::string at(std::uint64_t offset) {
  return std::to_string(offset);
}

// The returned message leaves out the file name in front and may be only the start of the full
// text.
struct DamageCase {
  const char* name;
  std::function<std::string(std::string&)> damage;  // changes the bytes, returns the message
  DataError::Kind kind = DataError::Kind::kCorruption;
};

TEST(NtxDamageTest, EachDamageIsRefusedWithItsOwnMessage) {
  const std::vector<DamageCase> cases = {
      {"not whole pages",
       [](std::string& b) {
         testing::truncateTo(b, 3000);
         return std::string("file size 3000 is not a whole number of 1024-byte pages");
       }},
      {"header only",
       [](std::string& b) {
         // One whole page passes the page-multiple check, so the refusal has to come from the
         // minimum of two pages.
         testing::truncateTo(b, 1024);
         return std::string("file size 1024 is too small for a header and a root page");
       }},
      {"cut short",
       [](std::string& b) {
         // The root is the last page a build writes.
         testing::truncateTo(b, b.size() - 1024);
         // The header survives the cut, so rootOf still gives the old offset, which now equals the
         // file's size.
         return "root page " + at(rootOf(b)) + " at offset 4 is not a page inside the file";
       }},
      {"bad signature",
       [](std::string& b) {
         poke16(b, 0, 9);
         return std::string("signature 9 at offset 0 is not an index signature (3, 6, 7)");
       }},
      {"root not on a page boundary",
       [](std::string& b) {
         // 1500 is inside the file but 476 bytes into a page.
         poke32(b, 4, 1500);
         return std::string("root page 1500 at offset 4 is not a page inside the file");
       }},
      {"key size zero",
       [](std::string& b) {
         // The item size still says 13 and disagrees with this too, so the expected text also pins
         // that the key size is judged first.
         poke16(b, 14, 0);
         return std::string("key size 0 at offset 14 is out of range");
       }},
      {"item size disagrees",
       [](std::string& b) {
         // Keys of 5 bytes need items of 8 + 5 = 13 bytes.
         poke16(b, 12, 20);
         return std::string("item size 20 at offset 12 does not match key size 5");
       }},
      {"max_item too big for a page",
       [](std::string& b) {
         // 200 items of 13 bytes take 2600 bytes, more than a page of 1024.
         poke16(b, 18, 200);
         return std::string("max_item 200 at offset 18 does not fit keys of 5 bytes");
       }},
      {"half_page out of range",
       [](std::string& b) {
         poke16(b, 20, 3);
         return std::string("half_page 3 at offset 20 is not between 1 and max_item / 2 (2)");
       }},
      {"key expression unterminated",
       [](std::string& b) {
         // Fills bytes 22 to 277, the whole field, so no NUL is left in it.
         testing::pokeBytes(b, 22, std::string(256, 'A'));
         return std::string("key expression at offset 22 has no terminating NUL");
       }},
      {"key expression not a field",
       [](std::string& b) {
         // The explicit length of 14 keeps the NUL after the 13 characters. The expression is
         // readable but not one the index handles, hence the other error kind.
         testing::pokeBytes(b, 22, std::string("LEFT(TITLE,5)\0", 14));
         return std::string("key expression \"LEFT(TITLE,5)\" at offset 22 is not a field name");
       },
       DataError::Kind::kUnsupported},
      {"garbage offsets",
       [](std::string& b) {
         // Offset 3 points into the offsets table itself, which begins at byte 2 of the page.
         poke16(b, rootOf(b) + 2, 3);
         return "page at offset " + at(rootOf(b)) + ": item offset 3 at offset " +
                at(rootOf(b) + 2) + " is not one of the item slots";
       }},
      {"offset used twice",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b);
         // Gives the second key the item of the first, so two positions share one slot.
         poke16(b, leaf + 4, static_cast<std::uint16_t>(peek16(b, leaf + 2)));
         return "page at offset " + at(leaf) + ": item offset " + at(peek16(b, leaf + 2)) +
                " at offset " + at(leaf + 4) + " names a slot already in use";
       }},
      {"count beyond max_item",
       [](std::string& b) {
         poke16(b, rootOf(b), 99);
         return "page at offset " + at(rootOf(b)) + " holds 99 keys, more than the 4";
       }},
      {"garbage page",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b);
         for (std::uint32_t i = 0; i < 1024; ++i) b[leaf + i] = static_cast<char>(i * 37 + 11);
         // Stops at the page's offset, leaving open which check trips first on such bytes.
         return "page at offset " + at(leaf);
       }},
      {"cycle back to the root",
       [](std::string& b) {
         const std::uint32_t child = childOf(b, rootOf(b), 0);
         poke32(b, itemOffset(b, child, 0), rootOf(b));
         return "page at offset " + at(rootOf(b)) + " is reachable twice in the tree";
       }},
      {"child outside the file",
       [](std::string& b) {
         const std::uint32_t item = itemOffset(b, rootOf(b), 1);
         // A multiple of 1024, so only the file's size can rule it out.
         poke32(b, item, 1024 * 1000);
         return "page at offset " + at(rootOf(b)) + " refers to page 1024000 at offset " +
                at(item) + ", which is not a page inside the file";
       }},
      {"child reference zero",
       [](std::string& b) {
         const std::uint32_t item = itemOffset(b, rootOf(b), 1);
         // Item 0 keeps its child, so the page is still a branch with one reference gone. The leaf
         // case further down is the reverse: item 0 has no child and item 1 gains one.
         poke32(b, item, 0);
         return "page at offset " + at(rootOf(b)) + " is missing a child page at offset " +
                at(item);
       }},
      {"leaf with a child",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b);
         poke32(b, itemOffset(b, leaf, 1), 1024);
         return "page at offset " + at(leaf) + " mixes leaf and branch items";
       }},
      {"empty page below the root",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b);
         // Only a root may be empty, as it is in an index without entries.
         poke16(b, leaf, 0);
         return "page at offset " + at(leaf) + " holds no keys";
       }},
      {"keys out of order",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b);
         // The first key is changed but the second is blamed, since each entry is compared with
         // the one before it.
         testing::pokeBytes(b, itemOffset(b, leaf, 0) + 8, "99999");
         return "key at offset " + at(itemOffset(b, leaf, 1)) +
                " (record 2) is out of order after record 1";
       }},
      // Across pages: the entry compared is in another page than the one being checked.
      {"separator below the leaf before it",
       [](std::string& b) {
         const std::uint32_t leaf = firstLeaf(b), parent = parentOfFirstLeaf(b);
         // In key order a separator follows the leaf to its left. Here that leaf ends with "00003"
         // (record 4), and the separator "00004" (record 5) drops to "00000", below it.
         testing::pokeBytes(b, itemOffset(b, parent, 0) + 8, "00000");
         return "key at offset " + at(itemOffset(b, parent, 0)) + " (record " +
                at(peek32(b, itemOffset(b, parent, 0) + 4)) + ") is out of order after record " +
                at(peek32(b, itemOffset(b, leaf, peek16(b, leaf) - 1) + 4));
       }},
      {"leaf below the separator before it",
       [](std::string& b) {
         // Item 1's child holds the keys right after separator 0, so its first key, "00005", must
         // stay above "00004".
         const std::uint32_t parent = parentOfFirstLeaf(b), leaf = childOf(b, parent, 1);
         testing::pokeBytes(b, itemOffset(b, leaf, 0) + 8, "00000");
         return "key at offset " + at(itemOffset(b, leaf, 0)) + " (record " +
                at(peek32(b, itemOffset(b, leaf, 0) + 4)) + ") is out of order after record " +
                at(peek32(b, itemOffset(b, parent, 0) + 4));
       }},
      {"leaves at two depths",
       [](std::string& b) {
         // The root's first child becomes a leaf taken from deeper down (and reached only here).
         const std::uint32_t root = rootOf(b);
         // Both pages are looked up before the first poke, because the lookups start at the root's
         // first child, which is about to change.
         const std::uint32_t deepLeaf = firstLeaf(b);
         const std::uint32_t parentOfLeaf = [&] {
           std::uint32_t page = root;
           while (childOf(b, childOf(b, page, 0), 0) != 0) page = childOf(b, page, 0);
           return page;
         }();
         poke32(b, itemOffset(b, root, 0), deepLeaf);
         poke32(b, itemOffset(b, parentOfLeaf, 0), childOf(b, parentOfLeaf, 1));
         // The first child is now a leaf directly under the root, so the second child, still a
         // branch, is the page that disagrees.
         return "page at offset " + at(childOf(b, root, 1));
       }},
  };
  const std::string good = sampleIndex();
  // Shows the undamaged sample opens, so each refusal below comes from its damage.
  ASSERT_NO_THROW(testing::openBytes(good));
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = good;
    // The call also damages bytes, so it must come before the open.
    const std::string expected = "TEST.NTX: " + c.damage(bytes);
    try {
      testing::openBytes(bytes);
      ADD_FAILURE() << "opened";
    } catch (const DataError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u)
          << "got:    " << e.what() << "\nwanted: " << expected << "...";
    }
  }
}

TEST(NtxDamageTest, ReadsWhatOtherWritersLeaveAndKeepsWorkingOnIt) {
  // Other writers leave bytes in the right-most item and pages under half_page, and may use a
  // max_item below the standard one (the sample has 4); none of that is damage.
  std::string bytes = sampleIndex();
  const std::uint32_t leaf = firstLeaf(bytes);
  poke16(bytes, leaf, 1);  // keys 1 to 3 are gone; the right-most item now holds key 1's bytes
  const std::uint32_t root = rootOf(bytes);
  // The item at index count has a child but no key. Writing from byte 4 spoils its record and key
  // bytes and leaves the child reference whole.
  testing::pokeBytes(bytes, itemOffset(bytes, root, peek16(bytes, root)) + 4, "JUNK!");
  NtxIndex index = testing::openBytes(bytes);
  ASSERT_EQ(index.size(), 97u);
  // Takes out 25 entries and puts them back, so the changes run on a tree that still has the short
  // leaf and the junk bytes.
  for (int i = 50; i < 100; i += 2) index.remove(testing::numberedKey(i, 5), std::uint32_t(i + 1));
  for (int i = 50; i < 100; i += 2) index.insert(testing::numberedKey(i, 5), std::uint32_t(i + 1));
  index.insert(testing::numberedKey(2, 5), 3);
  const NtxIndex reopened = testing::openBytes(testing::bytesOf(index));
  const std::vector<IndexEntry> entries = testing::scan(reopened);
  // 97 - 25 + 25 + 1: only key 2 returned, so keys 1 and 3 must not reappear from the leftover
  // bytes.
  ASSERT_EQ(entries.size(), 98u);
  EXPECT_EQ(entries[0], (IndexEntry{testing::numberedKey(0, 5), 1}));
  EXPECT_EQ(entries[1], (IndexEntry{testing::numberedKey(2, 5), 3}));
  EXPECT_EQ(entries[2], (IndexEntry{testing::numberedKey(4, 5), 5}));
}

TEST(NtxDamageTest, ReadsOlderSignaturesAndUpperKeys) {
  std::string bytes = sampleIndex();
  for (std::uint16_t signature : {3, 7}) {
    poke16(bytes, 0, signature);
    EXPECT_EQ(testing::openBytes(bytes).size(), 100u);
  }
  // Lower case and inner blanks must be accepted, with the field name reported in upper case. The
  // NUL is counted in the 15 bytes so that it ends the expression.
  testing::pokeBytes(bytes, 22, std::string("upper( title )\0", 15));
  const NtxIndex index = testing::openBytes(bytes);
  EXPECT_EQ(index.keyField(), "TITLE");
  EXPECT_TRUE(index.keyIsUpper());
}

}  // namespace
}  // namespace folian::data
