#pragma once

#include <span>
#include <string>

#include "data/table_files.h"

namespace folian::admin {

// Adds `records` (blocks of whole records of `table`) to the open, locked `table` with the keys
// of both its indexes, in one step: a kill, a full disk or an I/O error at any point leaves the
// table and its indexes as they were or with every record, and the next open of the table (or
// 'folian-admin check') says which. Throws DataError (data::PackCommittedError once the step
// is committed and only its last renames are left to the next open).
//
// Today the step is the pack's: the whole table and both indexes are written anew beside the
// old files and renamed into place under the pack's journal, which costs the size of the table,
// not of the records added. Every import writes through this one function, so a journal that
// holds many record writes with their index pages can take its place.
void addRecords(const data::TableFiles& files, data::OpenTable& table,
                std::span<const std::string> records);

}  // namespace folian::admin
