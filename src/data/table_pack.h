#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/env.h"
#include "data/error.h"
#include "data/table.h"
#include "data/table_files.h"

namespace folian::data {

// Writes the live records of `dbf` and the rebuilt `indexes` beside the old files under
// temporary names, makes them durable, then renames them into place: the indexes first, the
// table last. A rename journal (rename_journal.h, NAME.DBF.pack-journal) written before the
// temporaries and committed after they are durable names every rename, so an open after a kill
// at any step either finishes the renames (journal committed) or removes the temporaries (not
// committed); the old files are never touched before the commit. Any failure before the commit
// removes the temporaries, leaves the old files whole and throws a DataError saying so. Returns the
// new files, opened and locked.
OpenTable packTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes);

// What a rewrite of a table under the pack's journal writes: the records of the table (all of
// them with `keepDeleted`, else the live ones), then the records of `more`, each block a run of
// whole records (the table's record length each, deletion flag first).
struct TableRewrite {
  std::string_view name;  // what the errors call it: "pack", "import"
  bool keepDeleted = false;
  std::span<const std::string> more;
};
// packTable's work for any TableRewrite: the new table and the rebuilt `indexes` written beside
// the old files, then renamed into place under the same journal, all or nothing. A pack is the
// rewrite that keeps the live records and adds none.
OpenTable rewriteTable(const TableFiles& files, DbfFile& dbf, std::vector<IndexFile>& indexes,
                       const TableRewrite& rewrite);

// Finishes (journal committed) or clears (not committed) a pack of the table at `tablePath`
// that was cut off. Returns true when it renamed files into place.
// REQUIRES: the caller holds the table's lock.
bool finishInterruptedPack(const TableFiles& files, const std::filesystem::path& tablePath);

// Writes a complete index over `field` of `dbf` into the empty `out`, keys sorted by (key,
// record number); every record has its key, records marked deleted included. The sort starts
// its threads through `env`.
void buildIndexFile(File& out, const DbfFile& dbf, const DbfField& field, Env& env = posixEnv());

// Rebuilds the index file at `indexPath` over `field` of `dbf`: written beside it under a
// temporary name, made durable, then renamed over it (created when it does not exist).
void rebuildIndexFile(const TableFiles& files, const DbfFile& dbf, const DbfField& field,
                      const std::filesystem::path& indexPath);

// What a pack or rebuild names its temporary files: the final name and this suffix.
inline constexpr std::string_view kPackSuffix = ".pack-new";
std::filesystem::path packTemporaryPath(const std::filesystem::path& finalPath);

// The rename journal of a pack of the table at `tablePath`: NAME.DBF.pack-journal beside it.
std::filesystem::path packJournalPath(const std::filesystem::path& tablePath);

}  // namespace folian::data
