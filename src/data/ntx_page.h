#pragma once

// One tree page of an NTX index in memory: its 1024 bytes exactly as on disk, read and changed in
// place through the offsets table (see ntx_format.h for the layout).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/ntx_format.h"

namespace folian::data::ntx {

struct Page {
  std::uint32_t offset = 0;  // where the page lives in the file
  unsigned char bytes[kPageSize] = {};
};

// Read access. Positions: keys 0..count-1, children 0..count (child count is the right-most).
inline int pageCount(const Page& p) {
  return get16(p.bytes);
}
inline std::size_t slotOf(const Page& p, int i) {
  return get16(p.bytes + 2 + 2 * i);
}
inline const unsigned char* itemAt(const Page& p, int i) {
  return p.bytes + slotOf(p, i);
}
inline std::uint32_t childAt(const Page& p, int i) {
  return get32(itemAt(p, i));
}
inline std::uint32_t recordAt(const Page& p, int i) {
  return get32(itemAt(p, i) + 4);
}
inline const char* keyAt(const Page& p, int i) {
  return reinterpret_cast<const char*>(itemAt(p, i) + kItemHeaderSize);
}
inline bool isLeaf(const Page& p) {
  return childAt(p, 0) == 0;
}

// Orders (key, record) pairs: unsigned bytes over the whole key, then record number.
inline int compareEntry(const char* keyA, std::uint32_t recordA, const char* keyB,
                        std::uint32_t recordB, std::size_t keySize) {
  const int c = std::memcmp(keyA, keyB, keySize);
  if (c != 0) return c;
  return recordA < recordB ? -1 : (recordA > recordB ? 1 : 0);
}

// First position i whose entry is >= (key, record); count when none is.
int lowerBound(const Layout& layout, const Page& p, const char* key, std::uint32_t record);
// First position i whose key, over the first prefix.size() bytes, is >= prefix.
int lowerBoundPrefix(const Layout& layout, const Page& p, std::string_view prefix);

// Changes. Each keeps offsets[] a permutation of the slots and the right-most item's record and
// key zero.
void setChild(Page& p, int i, std::uint32_t child);
void setEntry(const Layout& layout, Page& p, int i, std::uint32_t record, const char* key);
// Inserts key (record, key) at position i with `child` as its left child; the entries from i on
// move one place right. REQUIRES: count < max_item.
void insertAt(const Layout& layout, Page& p, int i, std::uint32_t child, std::uint32_t record,
              const char* key);
// Removes key i together with its left child i.
void removeAt(const Layout& layout, Page& p, int i);
// Removes key i together with its right child i + 1.
void removeWithRightChild(const Layout& layout, Page& p, int i);
// Appends a key after the last one: the old right-most child becomes its left child and
// `rightChild` the new right-most. REQUIRES: count < max_item.
void appendKey(const Layout& layout, Page& p, std::uint32_t record, const char* key,
               std::uint32_t rightChild);
// Makes `p` an empty page (count 0, right-most child 0).
void clearPage(const Layout& layout, Page& p);

// Keys with the children around them, in walk order: child 0, key 0, child 1, ..., child n. The
// contents of one or more pages gathered to be split or shared out again.
struct Run {
  std::string keys;  // keySize bytes each
  std::vector<std::uint32_t> records;
  std::vector<std::uint32_t> children;  // one more than records

  int size() const { return static_cast<int>(records.size()); }
  // Adds the keys and children of `p`; with `andFirstChild` false its child 0 is left out (the
  // run then already ends in a child where this page's keys continue it).
  void addPage(const Layout& layout, const Page& p, bool andFirstChild = true);
  void addKey(const Layout& layout, std::uint32_t record, const char* key);
  void addChild(std::uint32_t child) { children.push_back(child); }
  // Inserts a key at position i with `rightChild` after it.
  void insertKey(const Layout& layout, int i, std::uint32_t record, const char* key,
                 std::uint32_t rightChild);
  const char* keyAt(const Layout& layout, int i) const {
    return keys.data() + std::size_t(i) * layout.keySize;
  }
};

// Rewrites `p` to hold keys [from, to) of `run` and the children between them.
void fillPage(const Layout& layout, Page& p, const Run& run, int from, int to);

// Checks what a reader relies on in one page: count, the offsets permutation, and that every child
// is a page inside a file of `fileSize` bytes, all zero in a leaf and none zero elsewhere. Returns
// what is wrong, naming the byte offset in the file, or "" when the page is sound.
std::string checkPage(const Layout& layout, const Page& p, std::uint64_t fileSize);

}  // namespace folian::data::ntx
