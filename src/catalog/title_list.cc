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

void TitleList::add(std::string_view title, std::uint32_t record) {
  title = text::withoutTrailingBlanks(title);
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
