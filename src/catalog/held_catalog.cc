/*
 * Keeps the usage table and a catalog's files held in one data::Table, and replaces them when they
 * change on disk. A read-again releases the table, holds it anew and then checks it. The release
 * has to come first, because holdCatalog returns at once for a table that is still held.
 */
#include "catalog/held_catalog.h"

#include <string>
#include <vector>

#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "data/error.h"

namespace folian::catalog {

namespace {

// Opens the held `catalog` in title order, then in type order, so that both indexes' pages are
// read and checked, checks its layout, and makes the first pass over its records.
void checkAsOpened(data::Table& table, const Catalog& catalog) {
  const std::string type(catalog.typeIndex), title(catalog.titleIndex);
  table.open(catalog.table, {title, type});
  table.open(catalog.table, {type, title});
  checkCatalogLayout(table, catalog);
  table.countAll();
}

// Holds `name` with `indexes`. A missing table is advised on by what the folder holds.
void holdTable(data::Table& table, std::string_view name, const std::vector<std::string>& indexes) {
  try {
    table.hold(name, indexes);
  } catch (const data::DataError& error) {
    // Only a missing table gets the advice; a missing index file, like every other failure, goes
    // on with its own message.
    if (error.kind() != data::DataError::Kind::kNotFound ||
        data::DataError::isIndexFile(error.file()))
      throw;
    throw data::DataError(error.kind(), error.file(), "file not found",
                          missingTableRemedy(table.env(), table.directory()));
  }
}

}  // namespace

void holdUsageTable(data::Table& table) {
  if (!table.holds(kUsageTable)) holdTable(table, kUsageTable, {});
}

void holdCatalog(data::Table& table, const Catalog& catalog) {
  if (table.holds(catalog.table)) return;
  holdTable(table, catalog.table,
            {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
  for (const IndexSpec& index : indexesOf(catalog)) {
    const std::string keyed = table.indexField(index.name);
    if (keyed != index.field) {
      // Released before the throw: left held, the catalog would pass the early return of the next
      // call and its wrongly keyed index would be used.
      table.release(catalog.table);
      throw data::DataError(data::DataError::Kind::kCorruption,
                            table.directory() / (std::string(index.name) + ".NTX"),
                            "the index is keyed on " + keyed +
                                ", but the catalog's order needs it keyed on " +
                                std::string(index.field));
    }
  }
}

bool readUsageAgainIfChanged(data::Table& table) {
  if (!table.holds(kUsageTable) || !table.changedFile(kUsageTable)) return false;
  table.release(kUsageTable);
  holdTable(table, kUsageTable, {});
  table.open(kUsageTable);
  checkUsageLayout(table);
  return true;
}

bool readAgainIfChanged(data::Table& table, const Catalog& catalog) {
  const bool usage = readUsageAgainIfChanged(table);
  // The usage table may have been read again though the catalog stands unchanged, so its result is
  // what is returned.
  if (!table.holds(catalog.table) || !table.changedFile(catalog.table)) return usage;
  table.release(catalog.table);
  holdCatalog(table, catalog);
  try {
    checkAsOpened(table, catalog);
  } catch (const data::DataError&) {
    // A catalog that failed its checks must not stay held, or the next call could find it held and
    // unchanged and skip the checks. The bare throw passes on the same error.
    table.release(catalog.table);
    throw;
  }
  return true;
}

}  // namespace folian::catalog
