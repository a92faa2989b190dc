#pragma once

// A catalog's files opened for reading beside other readers, as check reads them: each under a
// shared lock, nothing written, nothing completed. The commands that only read (check, export,
// an import's dry run) open the tables here.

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
// there is none.
std::vector<std::string> unfinishedWrites(data::Env& env, const std::filesystem::path& tablePath);

// True when another program holds the file at `path` locked for writing.
bool heldForWriting(data::Env& env, const std::filesystem::path& path);

// Opens the table file at `path` for reading under a shared lock. Throws DataError (kLocked while
// a program that writes has it).
data::DbfFile openTableForReading(data::Env& env, const std::filesystem::path& path);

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
// against the records (a few reads). Throws DataError: a write was cut off (unfinishedWrites), a
// file is in use by a program that writes, missing or damaged.
CatalogForReading openCatalogForReading(data::Env& env, const std::filesystem::path& directory,
                                        const catalog::Catalog& catalog,
                                        std::optional<std::string_view> indexName);

}  // namespace folian::admin
