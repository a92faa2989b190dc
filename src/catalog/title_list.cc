#include "catalog/title_list.h"

#include "catalog/catalog.h"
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

// How `a` compares with `b` as the fields holding them do (blank-padded to one width), byte by
// byte, with a-z as capitals when `upper`.
int comparePadded(std::string_view a, std::string_view b, bool upper) {
  const auto key = [upper](std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
    return upper && byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
  };
  if (!upper) {
    const int common =
        std::string_view::traits_type::compare(a.data(), b.data(), std::min(a.size(), b.size()));
    if (common != 0) return common;
  }
  for (std::size_t i = upper ? 0 : std::min(a.size(), b.size()); i < std::max(a.size(), b.size());
       ++i) {
    if (key(a, i) != key(b, i)) return key(a, i) < key(b, i) ? -1 : 1;
  }
  return 0;
}

}  // namespace

void TitleList::add(std::string_view title, std::uint32_t record) {
  title = text::withoutTrailingBlanks(title);
  if (!records_.empty() && (bytesOrdered_ || upperOrdered_)) {
    const std::string_view last = this->title(records_.size() - 1);
    bytesOrdered_ = bytesOrdered_ && comparePadded(last, title, false) <= 0;
    upperOrdered_ = upperOrdered_ && comparePadded(last, title, true) <= 0;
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
  if (TYPEREC == "*") {
    titles.reserve(table.countAll());
    for (table.goTop(); !table.eof(); table.skip(1)) {
      titles.add(table.fieldView(kTitle), table.recordNumber());
    }
    return titles;
  }
  for (table.locate(kType, TYPEREC); !table.eof() && data::matches(table.fieldView(kType), TYPEREC);
       table.skip(1)) {
    titles.add(table.fieldView(kTitle), table.recordNumber());
  }
  return titles;
}

}  // namespace folian::catalog
