#include "catalog/title_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "catalog/catalog.h"
#include "data/ascii.h"
#include "data/compare.h"
#include "text/blanks.h"

namespace folian::catalog {

std::string_view TitleList::title(std::size_t i) const {
  const std::uint64_t end = ends_[i], previous = i == 0 ? 0 : ends_[i - 1];
  if (end == previous) return {};
  // A title that did not fit in the rest of a block starts the next one.
  const std::uint64_t block = (end - 1) / kBlockBytes;
  const std::uint64_t begin = previous / kBlockBytes == block ? previous : block * kBlockBytes;
  return std::string_view(blocks_[block]).substr(begin % kBlockBytes, end - begin);
}

void TitleList::reserve(std::size_t titles, std::size_t) {
  records_.reserve(titles);
  ends_.reserve(titles);
}

namespace {

// The byte at `i` of a field holding `text` blank-padded.
unsigned char paddedByte(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
}

// The first place from `from` on where the fields holding `a` and `b` (blank-padded to one
// width) differ, eight bytes at a time; the longer's size when they do not. Neighbouring
// titles in title order share most of their bytes, so this is most of what ordering them costs.
std::size_t firstDifference(std::string_view a, std::string_view b, std::size_t from) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = from;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return i + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8;  // little-endian
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return i;
  }
  const std::size_t longest = std::max(a.size(), b.size());
  while (i < longest && paddedByte(a, i) == paddedByte(b, i)) ++i;
  return i;
}

// Whether `a` stands at or before `b` as the fields holding them compare (blank-padded to one
// width), by bytes and with a-z as capitals.
struct PaddedOrder {
  bool bytes = true;
  bool upper = true;
};
PaddedOrder comparePadded(std::string_view a, std::string_view b) {
  std::size_t i = firstDifference(a, b, 0);
  const std::size_t longest = std::max(a.size(), b.size());
  if (i == longest) return {};
  PaddedOrder order;
  order.bytes = paddedByte(a, i) < paddedByte(b, i);
  // Bytes that are equal are equal as capitals too: only the places that differ are looked at.
  for (; i < longest; i = firstDifference(a, b, i + 1)) {
    const auto x =
        static_cast<unsigned char>(data::upperAscii(static_cast<char>(paddedByte(a, i))));
    const auto y =
        static_cast<unsigned char>(data::upperAscii(static_cast<char>(paddedByte(b, i))));
    if (x != y) {
      order.upper = x < y;
      break;
    }
  }
  return order;
}

}  // namespace

void TitleList::add(std::string_view title, std::uint32_t record) {
  title = text::withoutTrailingBlanks(title);
  if (!records_.empty() && (bytesOrdered_ || upperOrdered_)) {
    const PaddedOrder order = comparePadded(this->title(records_.size() - 1), title);
    bytesOrdered_ = bytesOrdered_ && order.bytes;
    upperOrdered_ = upperOrdered_ && order.upper;
  }
  std::uint64_t at = ends_.empty() ? 0 : ends_.back();
  if (!title.empty()) {
    if (at % kBlockBytes + title.size() > kBlockBytes) at = (at / kBlockBytes + 1) * kBlockBytes;
    const std::size_t block = at / kBlockBytes;
    while (blocks_.size() <= block) blocks_.emplace_back().reserve(kBlockBytes);
    blocks_[block].append(title);
    at += title.size();
  }
  ends_.push_back(static_cast<std::uint32_t>(at));
  records_.push_back(record);
}

TitleList readTitles(data::Table& table, std::string_view TYPEREC) {
  TitleList titles;
  const data::Table::FieldId fields[] = {table.fieldId(kTitle), table.fieldId(kType)};
  if (TYPEREC == "*") {
    titles.reserve(table.countAll());
    table.goTop();
    table.walkFields({fields, 1}, [&](std::uint32_t record, auto values) {
      titles.add(values[0], record);
      return true;
    });
    return titles;
  }
  table.locate(kType, TYPEREC);
  table.walkFields(fields, [&](std::uint32_t record, auto values) {
    if (!data::matches(values[1], TYPEREC)) return false;
    titles.add(values[0], record);
    return true;
  });
  return titles;
}

}  // namespace folian::catalog
