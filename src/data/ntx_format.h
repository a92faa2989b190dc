#pragma once

// The NTX index file layout. All integers little-endian; every page is 1024 bytes and every page
// reference is a byte offset from the start of the file, a multiple of 1024.
//
// Header page (page 0):
//
//   OFFSET  SIZE  MEANING
//        0     2  signature: 6 (3 and 7 are read too)
//        2     2  version: a counter moved on every change
//        4     4  offset of the root page
//        8     4  offset of the first free page, 0 if none (we always write 0)
//       12     2  item size = key size + 8
//       14     2  key size
//       16     2  decimals (0 for character keys)
//       18     2  max_item: most keys in one page
//       20     2  half_page = max_item / 2: fewest keys in a page other than the root
//       22   256  key expression, ASCII, NUL terminated (a field name, or UPPER(field))
//      278     1  unique flag: 0
//      279   745  zero
//
// Tree page:
//
//   OFFSET                SIZE                      MEANING
//        0                   2                      count: keys in this page
//        2                   2 x (max_item + 1)     offsets[0..max_item]: page offset of each slot
//   2 x (max_item + 2)       item size x (max_item + 1)  the item slots
//
// Item (item size bytes):
//
//   OFFSET  SIZE      MEANING
//        0     4      child page: keys that sort before this key; 0 in a leaf
//        4     4      record number, from 1
//        8     K      key bytes
//
// Key i of a page is the item at offsets[i] for i < count; the item at offsets[count] carries only
// the right-most child (its record and key are written as zero). offsets[] is always a permutation
// of the slots, so inserting a key moves offsets and never items. A fresh page has
// offsets[i] = 2 x (max_item + 2) + i x item size.
//
// max_item = 1022 / (K + 10) - 1, less one more when that is odd and greater than 2.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace folian::data::ntx {

inline constexpr std::size_t kPageSize = 1024;
inline constexpr std::uint16_t kSignature = 6;
inline constexpr std::size_t kKeyExpressionOffset = 22;
inline constexpr std::size_t kKeyExpressionSize = 256;
inline constexpr std::size_t kItemHeaderSize = 8;  // child + record
// The longest key for which a page still holds two keys.
inline constexpr int kMaxKeySize = 330;
// No valid tree is deeper: every page but the root has at least two children.
inline constexpr int kMaxDepth = 32;

inline std::uint16_t get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The number of keys a page holds for keys of `keySize` bytes (0 when even two do not fit).
inline constexpr int maxItemFor(int keySize) {
  if (keySize < 1) return 0;
  int items = 1022 / (keySize + 10) - 1;
  if (items > 2 && items % 2 == 1) --items;
  return items >= 2 ? items : 0;
}

// True iff a page with `maxItem` keys of `keySize` bytes fits in kPageSize bytes.
inline constexpr bool pageFits(int keySize, int maxItem) {
  return maxItem >= 2 && 2 * (maxItem + 2) + (maxItem + 1) * (keySize + 8) <= int(kPageSize);
}

// The decoded header page.
struct Header {
  std::uint16_t signature = kSignature;
  std::uint16_t version = 0;
  std::uint32_t root = 0;
  std::uint32_t nextFree = 0;
  std::uint16_t itemSize = 0;
  std::uint16_t keySize = 0;
  std::uint16_t decimals = 0;
  std::uint16_t maxItem = 0;
  std::uint16_t halfPage = 0;
  std::string keyExpression;  // as stored, up to the NUL
};

// Writes `header` into a zeroed 1024-byte page image.
inline void encodeHeader(const Header& header, unsigned char* page) {
  std::memset(page, 0, kPageSize);
  put16(page + 0, header.signature);
  put16(page + 2, header.version);
  put32(page + 4, header.root);
  put32(page + 8, header.nextFree);
  put16(page + 12, header.itemSize);
  put16(page + 14, header.keySize);
  put16(page + 16, header.decimals);
  put16(page + 18, header.maxItem);
  put16(page + 20, header.halfPage);
  const std::size_t n = std::min(header.keyExpression.size(), kKeyExpressionSize - 1);
  std::memcpy(page + kKeyExpressionOffset, header.keyExpression.data(), n);
}

// Reads the fixed fields of a header page; the key expression is left to the caller, which has
// to check that it is terminated.
inline Header decodeHeaderFields(const unsigned char* page) {
  Header h;
  h.signature = get16(page + 0);
  h.version = get16(page + 2);
  h.root = get32(page + 4);
  h.nextFree = get32(page + 8);
  h.itemSize = get16(page + 12);
  h.keySize = get16(page + 14);
  h.decimals = get16(page + 16);
  h.maxItem = get16(page + 18);
  h.halfPage = get16(page + 20);
  return h;
}

// Offset within a page of the first item slot.
inline constexpr std::size_t firstSlot(int maxItem) {
  return 2 * (std::size_t(maxItem) + 2);
}

// The geometry of the pages of one index.
struct Layout {
  int keySize = 0;
  int maxItem = 0;
  int halfPage = 0;
  std::size_t itemSize() const { return std::size_t(keySize) + kItemHeaderSize; }
  std::size_t slot(int i) const { return firstSlot(maxItem) + std::size_t(i) * itemSize(); }
};

// Writes an empty page image (count 0, fresh offsets, zeroed slots).
inline void initPage(const Layout& layout, unsigned char* page) {
  std::memset(page, 0, kPageSize);
  for (int i = 0; i <= layout.maxItem; ++i) {
    put16(page + 2 + 2 * i, static_cast<std::uint16_t>(layout.slot(i)));
  }
}

}  // namespace folian::data::ntx
