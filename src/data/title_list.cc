/*
 * Packs titles end to end in one string, with end offsets and record numbers in parallel arrays,
 * and fills such a list from a table.
 */
#include "data/title_list.h"

#include "data/catalog.h"
#include "data/compare.h"

namespace folian::data {

std::string_view TitleList::title(std::size_t i) const {
  // With AB and CDE stored, ends_ is 2, 5, so title(1) takes 3 bytes from offset 2.
  const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

void TitleList::reserve(std::size_t titles, std::size_t bytes) {
  records_.reserve(titles);
  ends_.reserve(titles);
  bytes_.reserve(bytes);
}

void TitleList::add(std::string_view title, std::uint32_t record) {
  // A title of blanks alone is kept as an empty entry, so positions still match records_.
  const std::size_t kept = title.find_last_not_of(' ');
  bytes_.append(title.substr(0, kept == std::string_view::npos ? 0 : kept + 1));
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  records_.push_back(record);
}

TitleList readTitles(Table& table, std::string_view TYPEREC) {
  TitleList titles;
  if (TYPEREC == "*") {
    for (table.goTop(); !table.eof(); table.skip(1)) {
      titles.add(table.field(kTitle), table.recordNumber());
    }
    return titles;
  }
  // Stops at the first other type, so it relies on records of one type standing together.
  for (table.locate(kType, TYPEREC); !table.eof() && matches(table.field(kType), TYPEREC);
       table.skip(1)) {
    titles.add(table.field(kTitle), table.recordNumber());
  }
  return titles;
}

}  // namespace folian::data
