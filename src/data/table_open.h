#pragma once

// The open path of a table's files, where what a crash left beside them is put right before
// anything reads them. Table opens through it; so does folian-admin before it rebuilds indexes.

#include <string>
#include <string_view>
#include <vector>

#include "data/table_files.h"

namespace folian::data {

// What completeWriteJournal put right.
struct JournalCompletion {
  std::size_t steps = 0;  // the steps written in place
  // What stood past the table's counted records (uncountedRecordsFact) and was cut off, or "".
  std::string cutOff;
};

// Completes the steps a crash left in the write journal of the open table file `table`
// (write_journal.h): writes them into the table and the indexes they name, syncs them, cuts off
// what stands past the table's counted records (bytes a step that never reached the journal
// wrote ahead of it, the records it appended: cut off, as that step is), and removes the
// journal, last. Throws DataError; the journal then stays.
// REQUIRES: `table` is open for writing under its exclusive holder lock (so its writer, if any,
// is gone) and the writer's lock (so no reader is reading), and no index it names is open in
// this process (each is opened, locked, for the replay). A reader that finds a journal and no
// holder of the table takes those locks first (table_reading.h).
JournalCompletion completeWriteJournal(const TableFiles& files, File& table);

// First settles a restore of the folder that a crash cut off (folder_restore.h). Then opens
// `table` and `indexes` of `files`, each locked: for reading and writing, or for reading
// only when any of them may not be written here. Each index is walked and checked against the
// table, unless `walk` is false: then only its header is read and checked. Holding the table's
// lock, and before anything reads the files, it finishes (committed) or clears a pack that was
// cut off (table_pack.h), removes the temporaries a rebuild cut off left, and completes the
// write steps a crash left in the write journal (completeWriteJournal); a read-only table with
// such steps is refused (kIOError).
OpenTable openTableFiles(const TableFiles& files, std::string_view table,
                         const std::vector<std::string>& indexes, bool walk = true);

// Opens one more index of an open table the same way, a rebuild's temporary beside it removed
// first.
IndexFile openIndexFile(const TableFiles& files, const OpenTable& table, std::string_view name,
                        bool walk);

}  // namespace folian::data
