#pragma once

#include <optional>
#include <span>
#include <string>

#include "data/table_files.h"

namespace folian::admin {

// Adds `records` (blocks of whole records of `table`) to the open, locked `table` with the keys
// of both its indexes, in one step: a kill, a full disk or an I/O error at any point leaves the
// table and its indexes as they were or with every record, and the next open of the table (or
// 'folian-admin check') says which. Throws DataError (data::StepSavedError or
// data::PackCommittedError once the step is durable and only its writing in place is left to
// the next open).
//
// A few records beside many (at most 20,000, and an eighth of the table) are appended in one
// write step of the engine, their index pages journalled with them, costing about what as many
// single appends cost; `table` is then let go (its locks pass to the step's own opening of the
// catalog) and left empty. More are added by writing the whole table and both indexes anew
// beside the old files and renaming them into place under the pack's journal, one pass each;
// `table` is then the new files.
void addRecords(const data::TableFiles& files, std::optional<data::OpenTable>& table,
                std::span<const std::string> records);

}  // namespace folian::admin
