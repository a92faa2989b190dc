#pragma once

// The open path of a table's files, where what a crash left beside them is put right before
// anything reads them. Table opens through it; so does folian-admin before it rebuilds indexes.

#include <string>
#include <string_view>
#include <vector>

#include "data/table_files.h"

namespace folian::data {

// Opens `table` and `indexes` of `files`, each locked: for reading and writing, or for reading
// only when any of them may not be written here. Each index is walked and checked against the
// table, unless `walk` is false: then only its header is read and checked. Holding the table's
// lock, and before anything reads the files, it finishes (committed) or clears a pack that was
// cut off (table_pack.h), removes the temporaries a rebuild cut off left, and takes back a
// write of a record that was cut off (write_journal.h); a read-only table with such a write
// pending is refused (kIOError).
OpenTable openTableFiles(const TableFiles& files, std::string_view table,
                         const std::vector<std::string>& indexes, bool walk = true);

// Opens one more index of an open table the same way, a rebuild's temporary beside it removed
// first.
IndexFile openIndexFile(const TableFiles& files, const OpenTable& table, std::string_view name,
                        bool walk);

}  // namespace folian::data
