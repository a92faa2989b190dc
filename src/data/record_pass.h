#pragma once

// Passes over every record of a table that check each record's deletion flag and sum the
// digests of the keys the indexes must hold for them (entry_digest.h): the first pass of an
// open table, and the check of a table before its indexes are judged or rebuilt.

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/ascii.h"
#include "data/dbf.h"
#include "data/entry_digest.h"
#include "data/record_cache.h"
#include "data/table_files.h"

namespace folian::data {

// Throws kCorruption naming the table, the record and the offset of a bad deletion flag.
[[noreturn]] void throwBadFlag(const DbfFile& dbf, std::uint32_t record, char flag);

// Reads every record of `dbf` once, in record order: checks each deletion flag (a table fault,
// thrown naming the table, record and offset, before any index is judged), calls
// visit(record, bytes) and sums the entryHash of the key each of `indexes` holds for each record
// into digests[i] (all records, those marked deleted included: the indexes hold them too).
template <typename Visit>
void passRecords(const RecordCache& records, const DbfFile& dbf,
                 const std::vector<const IndexFile*>& indexes, std::vector<std::uint64_t>& digests,
                 Visit&& visit);

// The same over records `first` to `last` only, read in place: parts of a table can so be passed
// on several threads at once. REQUIRES: records.mapsAll().
template <typename Visit>
void passMappedRecords(const RecordCache& records, std::uint32_t first, std::uint32_t last,
                       const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
                       std::vector<std::uint64_t>& digests, Visit&& visit);

namespace detail {

// The work of a pass on each record that `scan` hands out.
template <typename Scan, typename Visit>
void passEach(Scan&& scan, const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
              std::vector<std::uint64_t>& digests, Visit&& visit) {
  digests.assign(indexes.size(), 0);
  struct Key {
    std::size_t offset, length;
    bool upper;
  };
  std::vector<Key> keys;
  for (const IndexFile* index : indexes) {
    keys.push_back({index->field->offset, static_cast<std::size_t>(index->field->length),
                    index->ntx.keyIsUpper()});
  }
  char upper[256];
  scan([&](std::uint32_t record, const char* bytes) {
    const char flag = bytes[0];
    if (flag != ' ' && flag != '*') throwBadFlag(dbf, record, flag);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string_view key(bytes + keys[i].offset, keys[i].length);
      if (keys[i].upper) {
        for (std::size_t j = 0; j < key.size(); ++j) upper[j] = upperAscii(key[j]);
        key = std::string_view(upper, key.size());
      }
      digests[i] += entryHash(key, record);
    }
    visit(record, bytes);
    return true;
  });
}

}  // namespace detail

template <typename Visit>
void passRecords(const RecordCache& records, const DbfFile& dbf,
                 const std::vector<const IndexFile*>& indexes, std::vector<std::uint64_t>& digests,
                 Visit&& visit) {
  detail::passEach([&](auto&& each) { records.scan(each); }, dbf, indexes, digests, visit);
}

template <typename Visit>
void passMappedRecords(const RecordCache& records, std::uint32_t first, std::uint32_t last,
                       const DbfFile& dbf, const std::vector<const IndexFile*>& indexes,
                       std::vector<std::uint64_t>& digests, Visit&& visit) {
  detail::passEach([&](auto&& each) { records.scanMapped(first, last, each); }, dbf, indexes,
                   digests, visit);
}

// Checks every record's deletion flag, the table's own fault, before an index built from it is
// judged or built.
void checkRecordFlags(const DbfFile& dbf);

}  // namespace folian::data
