#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/title_list.h"
#include "data/dbf.h"
#include "data/env.h"
#include "data/table.h"
#include "text/word_search.h"

namespace folian::catalog {

// The find by words over the records of a catalog table: which records hold every word, each
// inside one of the record's six fields (text/word_search.h), compared without regard to case
// and accents. The same for the title picker's find and for folian-admin find.

// The word search of `words` (text::matchWords) over the six fields of the open table's records.
text::WordSearch recordSearch(const data::Table& table, std::vector<std::string> words);
// The same over the records of `dbf`. REQUIRES: the table has the six fields.
text::WordSearch recordSearch(const data::DbfFile& dbf, std::vector<std::string> words);

// Which records hold every word, one byte a record: found[n] is 1 for record n (from 1) when it
// is live and holds them.
class FoundRecords {
 public:
  // None found yet.
  FoundRecords() = default;

  // Looks with `search` at the `count` records of `bytes`, from record `first` on (a run of
  // Table::scanRecords or RecordCache::scanRuns), a large run in parts at once, on threads of
  // `env`. Returns the number of the first record whose flag is neither 20h nor 2Ah, or 0.
  std::uint32_t take(const text::WordSearch& search, std::uint32_t first, std::uint32_t count,
                     const char* bytes, data::Env& env);

  bool holds(std::uint32_t record) const { return record < found_.size() && found_[record] != 0; }
  // The records found, in record order.
  std::vector<std::uint32_t> records() const;

 private:
  // take() over the run's records `from` to `to` - 1 (from 0).
  std::uint32_t takePart(const text::WordSearch& search, std::uint32_t first, std::uint32_t from,
                         std::uint32_t to, std::uint32_t count, const char* bytes);

  std::vector<std::uint8_t> found_ = std::vector<std::uint8_t>(1, 0);  // [0]: no record
};

// The records of the open table that `search` matches.
FoundRecords findRecords(data::Table& table, const text::WordSearch& search);

// The find of the title picker: the positions (from 0, ascending) in `titles`, read from the open
// table, of the titles whose records hold every word of `words` (text::matchWords).
std::vector<std::uint32_t> findInList(data::Table& table, const TitleList& titles,
                                      std::vector<std::string> words);

}  // namespace folian::catalog
