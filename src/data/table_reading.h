#pragma once

// The one way a program that only reads a catalog (folian-admin check, find, export, backup)
// opens its tables: beside the program that holds them (FOLIAN, for one), under the reader's
// lock of lock_layout.h, so that it sees each table and its indexes as they stand between two
// writes, never a record half written.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "data/dbf.h"
#include "data/env.h"
#include "data/table_open.h"

namespace folian::data {

// Opens the table at `tablePath` for reading, once no write of it is under way, and holds the
// reader's lock until the DbfFile is gone: its indexes are read in that while (opened without a
// lock of their own; the table's stands for them).
//
// A write journal beside the table (write_journal.h) is either the one its holder keeps, every
// step of it in place between two writes, or one a crash left, whose last step may be half in
// place. With no holder of the table it is a crash's: it is completed first, under the writer's
// lock and the table's holder lock (completeWriteJournal), so what is read is never the half of
// a step; `completed` (where given) says what was done. Beside a holder whose journal holds a
// step not yet in place (it is opening the table, and completes the journal), the reader waits.
//
// Throws DataError: kLocked when a write goes on longer than a reader waits, kNotFound for a
// missing table, kIOError when a crash's journal cannot be completed here (the table may not be
// written), or what the header's decoding finds.
// REQUIRES: no Table of this program holds the table (it would take its journal for a crash's).
DbfFile openTableForReading(Env& env, const std::filesystem::path& tablePath,
                            JournalCompletion* completed = nullptr);

// The same, the table's file left undecoded (for a copy of its bytes, say), its reader's lock
// held until the File is gone.
std::unique_ptr<File> openTableFileForReading(Env& env, const std::filesystem::path& tablePath,
                                              JournalCompletion* completed = nullptr);

}  // namespace folian::data
