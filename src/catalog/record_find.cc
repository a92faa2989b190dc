#include "catalog/record_find.h"

#include <algorithm>
#include <future>

#include "catalog/catalog.h"
#include "data/dbf_format.h"

namespace folian::catalog {
namespace {

// The fewest records of a run that are looked at in parts, and into how many parts.
constexpr std::uint32_t kSplitRecords = 32768;
constexpr std::uint32_t kParts = 4;

}  // namespace

text::WordSearch recordSearch(const data::Table& table, std::vector<std::string> words) {
  std::vector<text::FieldSpan> fields;
  for (const std::string_view name : kRecordFields) {
    fields.push_back({table.fieldOffset(name), static_cast<std::size_t>(table.fieldWidth(name))});
  }
  return text::WordSearch(std::move(words), fields, table.recordLength());
}

text::WordSearch recordSearch(const data::DbfFile& dbf, std::vector<std::string> words) {
  std::vector<text::FieldSpan> fields;
  for (const std::string_view name : kRecordFields) {
    const data::DbfField& field = *dbf.findField(name);
    fields.push_back({field.offset, static_cast<std::size_t>(field.length)});
  }
  return text::WordSearch(std::move(words), fields, dbf.recordLength());
}

std::uint32_t FoundRecords::take(const text::WordSearch& search, std::uint32_t first,
                                 std::uint32_t count, const char* bytes) {
  found_.resize(std::max<std::size_t>(found_.size(), std::size_t{first} + count), 0);
  if (count < kSplitRecords) return takePart(search, first, 0, count, count, bytes);
  const auto bound = [&](std::uint32_t part) {
    return static_cast<std::uint32_t>(std::uint64_t{count} * part / kParts);
  };
  std::vector<std::future<std::uint32_t>> others;
  for (std::uint32_t part = 1; part < kParts; ++part) {
    others.push_back(std::async(std::launch::async, [&, part] {
      return takePart(search, first, bound(part), bound(part + 1), count, bytes);
    }));
  }
  std::uint32_t bad = takePart(search, first, 0, bound(1), count, bytes);
  for (std::future<std::uint32_t>& other : others) {
    const std::uint32_t partBad = other.get();
    if (bad == 0) bad = partBad;
  }
  return bad;
}

std::uint32_t FoundRecords::takePart(const text::WordSearch& search, std::uint32_t first,
                                     std::uint32_t from, std::uint32_t to, std::uint32_t count,
                                     const char* bytes) {
  const std::size_t length = search.recordLength();
  // The last records of the run have too few bytes after them for the search to read ahead.
  const std::size_t tail = (text::WordSearch::kReadAhead + length - 1) / length;
  const std::uint32_t inPlace = count > tail ? static_cast<std::uint32_t>(count - tail) : 0;
  std::uint32_t bad = 0;
  const char* record = bytes + std::size_t{from} * length;
  for (std::uint32_t i = from; i < to; ++i, record += length) {
    const char flag = record[0];
    if (flag != data::dbf::kLive) {
      if (flag != data::dbf::kDeleted && bad == 0) bad = first + i;
      continue;
    }
    if (i < inPlace ? search.matches(record) : search.matchesAlone(record)) found_[first + i] = 1;
  }
  return bad;
}

std::vector<std::uint32_t> FoundRecords::records() const {
  std::vector<std::uint32_t> records;
  for (std::uint32_t record = 1; record < found_.size(); ++record) {
    if (found_[record] != 0) records.push_back(record);
  }
  return records;
}

FoundRecords findRecords(data::Table& table, const text::WordSearch& search) {
  FoundRecords found;
  // The table's first pass, made before, checked every flag: none is damaged.
  table.scanRecords([&](std::uint32_t first, std::uint32_t count, const char* bytes) {
    found.take(search, first, count, bytes);
  });
  return found;
}

std::vector<std::uint32_t> findInList(data::Table& table, const TitleList& titles,
                                      std::vector<std::string> words) {
  const FoundRecords found = findRecords(table, recordSearch(table, std::move(words)));
  // The list's titles in parts at once too, each part's positions in order.
  const auto size = static_cast<std::uint32_t>(titles.size());
  const std::uint32_t parts = size < kSplitRecords ? 1 : kParts;
  const auto part = [&](std::uint32_t p) {
    std::vector<std::uint32_t> positions;
    const auto end = static_cast<std::uint32_t>(std::uint64_t{size} * (p + 1) / parts);
    for (auto i = static_cast<std::uint32_t>(std::uint64_t{size} * p / parts); i < end; ++i) {
      if (found.holds(titles.record(i))) positions.push_back(i);
    }
    return positions;
  };
  std::vector<std::future<std::vector<std::uint32_t>>> others;
  for (std::uint32_t p = 1; p < parts; ++p)
    others.push_back(std::async(std::launch::async, part, p));
  std::vector<std::uint32_t> positions = part(0);
  for (std::future<std::vector<std::uint32_t>>& other : others) {
    const std::vector<std::uint32_t> more = other.get();
    positions.insert(positions.end(), more.begin(), more.end());
  }
  return positions;
}

}  // namespace folian::catalog
