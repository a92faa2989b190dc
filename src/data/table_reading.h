#pragma once

// The one way a program that only reads a catalog (folian-admin check, find, export, backup)
// opens its tables: beside the program that holds them (FOLIAN, for one), under the reader's
// lock of lock_layout.h, so that it sees each table and its indexes as they stand between two
// writes, never a record half written.

#include <filesystem>

#include "data/dbf.h"
#include "data/env.h"

namespace folian::data {

// Opens the table at `tablePath` for reading, once no write of it is under way, and holds the
// reader's lock until the DbfFile is gone: its indexes are read in that while (opened without a
// lock of their own; the table's stands for them). A write that a killed writer cut off (its
// journal holds it, write_journal.h) is taken back first, under the writer's lock, so what is
// read is never the half of it. Throws DataError: kLocked when a write goes on longer than a
// reader waits, kNotFound for a missing table, kIOError when such a write cannot be taken back
// here (the table may not be written), or what the header's decoding finds. `tookBack` says
// whether a cut-off write was taken back.
DbfFile openTableForReading(Env& env, const std::filesystem::path& tablePath,
                            bool* tookBack = nullptr);

}  // namespace folian::data
