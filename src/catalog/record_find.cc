#include "catalog/record_find.h"

#include <algorithm>
#include <array>
#include <exception>
#include <future>

#include "catalog/catalog.h"
#include "data/dbf_format.h"

namespace folian::catalog {
namespace {

// The fewest records of a run (or titles of a list) that are looked at in parts, and into how
// many parts.
constexpr std::uint32_t kSplitRecords = 32768;
constexpr std::uint32_t kParts = 4;

// Where part `part` of `parts` of `count` items begins.
std::uint32_t bound(std::uint32_t count, std::uint32_t part, std::uint32_t parts) {
  return static_cast<std::uint32_t>(std::uint64_t{count} * part / parts);
}

// Runs work(part) for the parts 0 to `parts` - 1 at once, each but the first on a thread of
// `env`, and waits for them all; the first part's failure is thrown again, else the first other.
template <typename Work>
void inParts(data::Env& env, std::uint32_t parts, Work&& work) {
  std::vector<std::future<void>> others;
  for (std::uint32_t part = 1; part < parts; ++part) {
    others.push_back(env.startThread([&work, part] { work(part); }));
  }
  std::exception_ptr fault;
  try {
    work(0);
  } catch (...) {
    fault = std::current_exception();
  }
  for (std::future<void>& other : others) {
    try {
      other.get();
    } catch (...) {
      if (!fault) fault = std::current_exception();
    }
  }
  if (fault) std::rethrow_exception(fault);
}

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
                                 std::uint32_t count, const char* bytes, data::Env& env) {
  found_.resize(std::max<std::size_t>(found_.size(), std::size_t{first} + count), 0);
  const std::uint32_t parts = count < kSplitRecords ? 1 : kParts;
  std::array<std::uint32_t, kParts> bad{};
  inParts(env, parts, [&](std::uint32_t part) {
    bad[part] = takePart(search, first, bound(count, part, parts), bound(count, part + 1, parts),
                         count, bytes);
  });
  for (const std::uint32_t record : bad) {
    if (record != 0) return record;
  }
  return 0;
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
    found.take(search, first, count, bytes, table.env());
  });
  return found;
}

std::vector<std::uint32_t> findInList(data::Table& table, const TitleList& titles,
                                      std::vector<std::string> words) {
  const FoundRecords found = findRecords(table, recordSearch(table, std::move(words)));
  // The list's titles in parts at once too, each part's positions in order.
  const auto size = static_cast<std::uint32_t>(titles.size());
  const std::uint32_t parts = size < kSplitRecords ? 1 : kParts;
  std::array<std::vector<std::uint32_t>, kParts> positions;
  inParts(table.env(), parts, [&](std::uint32_t part) {
    const std::uint32_t end = bound(size, part + 1, parts);
    for (std::uint32_t i = bound(size, part, parts); i < end; ++i) {
      if (found.holds(titles.record(i))) positions[part].push_back(i);
    }
  });
  for (std::uint32_t part = 1; part < parts; ++part) {
    positions[0].insert(positions[0].end(), positions[part].begin(), positions[part].end());
  }
  return std::move(positions[0]);
}

}  // namespace folian::catalog
