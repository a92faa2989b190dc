/*
 * Edits, searches and checks one index page in place through its table of 16-bit offsets, where
 * entry i names the slot holding item i. Inserts and removals shift table entries and leave the
 * other items where they are. With n keys, entry n names the right-most child's item and later
 * entries name spare slots, which an insert takes and a removal gives back. fillPage rebuilds a
 * page from a Run through the same edits, and checkPage proves the table sound before following
 * it.
 */
#include "data/ntx_page.h"

#include <algorithm>

namespace folian::data::ntx {

namespace {

void setCount(Page& p, int count) {
  put16(p.bytes, static_cast<std::uint16_t>(count));
}
unsigned char* offsetsOf(Page& p) {
  return p.bytes + 2;
}

// True iff `key` (keySize bytes) sorts at or after `prefix` over the prefix's length. A prefix
// longer than the key counts as greater than a key it starts with.
bool keyAtLeast(const char* key, std::size_t keySize, std::string_view prefix) {
  const std::size_t n = std::min(prefix.size(), keySize);
  const int c = std::memcmp(key, prefix.data(), n);
  if (c != 0) return c > 0;
  return prefix.size() <= keySize;
}

std::string at(const Page& p, std::size_t byte) {
  return std::to_string(p.offset + byte);
}

}  // namespace

// Entries before lo sort below the target and entries from hi on do not. With three entries and a
// target equal to the second, mid 1 sets hi to 1, mid 0 sets lo to 1, and 1 is returned. The
// right-most item, which has no key, is not compared.
int lowerBound(const Layout& layout, const Page& p, const char* key, std::uint32_t record) {
  int lo = 0;
  int hi = pageCount(p);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (compareEntry(keyAt(p, mid), recordAt(p, mid), key, record, layout.keySize) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

int lowerBoundPrefix(const Layout& layout, const Page& p, std::string_view prefix) {
  int lo = 0;
  int hi = pageCount(p);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (keyAtLeast(keyAt(p, mid), layout.keySize, prefix)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

void setChild(Page& p, int i, std::uint32_t child) {
  put32(p.bytes + slotOf(p, i), child);
}

void setEntry(const Layout& layout, Page& p, int i, std::uint32_t record, const char* key) {
  unsigned char* item = p.bytes + slotOf(p, i);
  put32(item + 4, record);
  std::memcpy(item + kItemHeaderSize, key, layout.keySize);
}

void insertAt(const Layout& layout, Page& p, int i, std::uint32_t child, std::uint32_t record,
              const char* key) {
  const int count = pageCount(p);
  unsigned char* offsets = offsetsOf(p);
  unsigned char freeSlot[2];
  // The first spare slot is saved before the shift overwrites its entry. With three keys and i =
  // 1, entries 1 to 3 move to 2 to 4 and the slot from entry 4 goes into entry 1.
  std::memcpy(freeSlot, offsets + 2 * (count + 1), 2);
  std::memmove(offsets + 2 * (i + 1), offsets + 2 * i, 2 * std::size_t(count + 1 - i));
  std::memcpy(offsets + 2 * i, freeSlot, 2);
  // Position i names the spare slot only now; before the shift this would overwrite an item in
  // use.
  setChild(p, i, child);
  setEntry(layout, p, i, record, key);
  setCount(p, count + 1);
}

void removeAt(const Layout& layout, Page& p, int i) {
  const int count = pageCount(p);
  unsigned char* offsets = offsetsOf(p);
  unsigned char freed[2];
  std::memcpy(freed, offsets + 2 * i, 2);
  // Removing key 1 of three clears its slot, moves entries 2 and 3 down to 1 and 2, and puts the
  // freed slot at entry 3 as the first spare.
  std::memset(p.bytes + get16(freed), 0, layout.itemSize());
  std::memmove(offsets + 2 * i, offsets + 2 * (i + 1), 2 * std::size_t(count - i));
  std::memcpy(offsets + 2 * count, freed, 2);
  setCount(p, count - 1);
}

void removeWithRightChild(const Layout& layout, Page& p, int i) {
  // The left child replaces the right one before item i goes: children A, B, C with i = 1 become
  // A, B, B and then A, B.
  setChild(p, i + 1, childAt(p, i));
  removeAt(layout, p, i);
}

void appendKey(const Layout& layout, Page& p, std::uint32_t record, const char* key,
               std::uint32_t rightChild) {
  const int count = pageCount(p);
  // The old right-most item moves to count + 1 still holding its child, which the next step
  // replaces.
  insertAt(layout, p, count, childAt(p, count), record, key);
  setChild(p, count + 1, rightChild);
}

void clearPage(const Layout& layout, Page& p) {
  initPage(layout, p.bytes);
}

void Run::addPage(const Layout& layout, const Page& p, bool andFirstChild) {
  const int count = pageCount(p);
  if (andFirstChild) addChild(childAt(p, 0));
  for (int i = 0; i < count; ++i) {
    addKey(layout, recordAt(p, i), ntx::keyAt(p, i));
    addChild(childAt(p, i + 1));
  }
}

void Run::addKey(const Layout& layout, std::uint32_t record, const char* key) {
  records.push_back(record);
  keys.append(key, layout.keySize);
}

void Run::insertKey(const Layout& layout, int i, std::uint32_t record, const char* key,
                    std::uint32_t rightChild) {
  records.insert(records.begin() + i, record);
  keys.insert(std::size_t(i) * layout.keySize, key, layout.keySize);
  children.insert(children.begin() + i + 1, rightChild);
}

void fillPage(const Layout& layout, Page& p, const Run& run, int from, int to) {
  clearPage(layout, p);
  // A range of n keys brings n + 1 children. Splitting five keys at 2 uses [0, 2) and [3, 5),
  // leaving key 2 for the parent.
  setChild(p, 0, run.children[from]);
  for (int i = from; i < to; ++i) {
    appendKey(layout, p, run.records[i], run.keyAt(layout, i), run.children[i + 1]);
  }
}

std::string checkPage(const Layout& layout, const Page& p, std::uint64_t fileSize) {
  // Messages are built only when something is wrong: this runs on every page read.
  const auto page = [&] { return "page at offset " + std::to_string(p.offset); };
  const int count = pageCount(p);
  if (count > layout.maxItem) {
    return page() + " holds " + std::to_string(count) + " keys, more than the " +
           std::to_string(layout.maxItem) + " a page can hold";
  }
  const std::size_t first = firstSlot(layout.maxItem);
  // By slot number; a page has far fewer slots than bytes. Only the slots of this layout are
  // cleared: clearing all of it on every page read cost as much as the rest of the check.
  bool used[kPageSize];
  std::fill_n(used, std::size_t(layout.maxItem) + 1, false);
  // The slot number of an offset by a multiply (one division for the page, not one a slot):
  // for offsets below 2^32, (offset * inverse) >> 64 is offset / itemSize exactly.
  const std::uint64_t itemSize = layout.itemSize();
  const std::uint64_t inverse = ~std::uint64_t{0} / itemSize + 1;
  for (int i = 0; i <= layout.maxItem; ++i) {
    const std::size_t slot = slotOf(p, i);
    // With an itemSize of 20, a distance of 40 gives index 2 and is accepted; 45 also gives 2, but
    // 2 * 20 is not 45, so it is refused. A slot below `first` wraps round here and is caught by
    // the first test below.
    const auto index =
        static_cast<std::size_t>((static_cast<unsigned __int128>(inverse) * (slot - first)) >> 64);
    if (slot < first || index * itemSize != slot - first || index > std::size_t(layout.maxItem)) {
      return page() + ": item offset " + std::to_string(slot) + " at offset " + at(p, 2 + 2 * i) +
             " is not one of the item slots";
    }
    // There are as many entries as slots, so a table that names no slot twice is a permutation.
    if (used[index]) {
      return page() + ": item offset " + std::to_string(slot) + " at offset " + at(p, 2 + 2 * i) +
             " names a slot already in use";
    }
    used[index] = true;
  }
  const bool leaf = isLeaf(p);
  if (count == 0 && !leaf) {
    return page() + " has no keys but a child page at offset " + at(p, slotOf(p, 0));
  }
  for (int i = 0; i <= count; ++i) {
    const std::uint32_t child = childAt(p, i);
    const auto where = [&] { return " at offset " + at(p, slotOf(p, i)); };
    if (leaf && child != 0) {
      return page() + " mixes leaf and branch items: child " + std::to_string(child) + where();
    }
    if (!leaf && child == 0) return page() + " is missing a child page" + where();
    // The sum is taken in 64 bits: in 32, child 4294966272 plus 1024 would wrap to 0 and pass.
    if (!leaf && (child % kPageSize != 0 || child < kPageSize ||
                  std::uint64_t(child) + kPageSize > fileSize)) {
      return page() + " refers to page " + std::to_string(child) + where() +
             ", which is not a page inside the file";
    }
  }
  return {};
}

}  // namespace folian::data::ntx
