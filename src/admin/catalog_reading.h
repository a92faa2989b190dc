#pragma once

// A catalog's files opened for reading as check reads them: beside other readers and beside the
// program that holds the catalog (FOLIAN, for one), each table under the reader's lock of
// data/lock_layout.h (data/table_reading.h), so what is read is the catalog as it stands between
// two writes. The commands that only read (check, export, find, an import's dry run) open the
// tables here.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "data/dbf.h"
#include "data/env.h"
#include "data/error.h"
#include "data/ntx.h"

namespace folian::admin {

// What a write that was cut off left beside the table at `tablePath` (a pack's or an import's
// journal, the steps a crash left in its write journal), one fact each, naming the journal: the
// next open of the table by FOLIAN or a command that writes finishes or completes it. Empty when
// there is none. Asked while the table is open for reading, a write journal holding steps is its
// holder's (the opening completed a crash's, where the table may be written here) and a pack's
// is one that was cut off, not one under way.
std::vector<std::string> unfinishedWrites(data::Env& env, const std::filesystem::path& tablePath);

// A table alone is opened for reading with data::openTableForReading (data/table_reading.h).

// Opens any file of a catalog folder at `path` (a table, an index, a journal) for reading as check
// reads it, whatever it holds: nothing of it is decoded. Throws DataError (kLocked while a
// program that writes has it).
std::unique_ptr<data::File> openCatalogFileForReading(data::Env& env,
                                                      const std::filesystem::path& path);

// The table of `catalog` in `directory`, and the index whose order is asked for, if any.
struct CatalogForReading {
  data::DbfFile dbf;
  std::optional<data::NtxIndex> index;
  const data::DbfField* keyField = nullptr;  // the index's field, when there is an index
};

// Opens the table of `catalog` (and the index `indexName`, when given) for reading: its layout
// checked as the catalog needs it, the index's header against the table and its entries counted
// against the records (a few reads). Throws DataError: a pack or an import was cut off
// (unfinishedWrites), a write goes on longer than a reader waits, a file is missing or damaged.
CatalogForReading openCatalogForReading(data::Env& env, const std::filesystem::path& directory,
                                        const catalog::Catalog& catalog,
                                        std::optional<std::string_view> indexName);

}  // namespace folian::admin
