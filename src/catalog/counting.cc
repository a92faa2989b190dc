#include "catalog/counting.h"

#include <string>
#include <vector>

#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "data/error.h"

namespace folian::catalog {

namespace {

// Holds the catalog's table and both indexes for the session, each index checked to be keyed
// on the field whose order the catalog takes from it. A missing table is advised on by what
// the folder holds: nothing of a catalog, what an init cut off left, or the rest of one.
void holdCatalog(data::Table& table, const Catalog& catalog) {
  const std::vector<std::string> indexes = {std::string(catalog.typeIndex),
                                            std::string(catalog.titleIndex)};
  try {
    table.hold(catalog.table, indexes);
  } catch (const data::DataError& error) {
    if (error.kind() != data::DataError::Kind::kNotFound ||
        data::DataError::isIndexFile(error.file()))
      throw;
    throw data::DataError(error.kind(), error.file(), "file not found",
                          missingTableRemedy(table.env(), table.directory()));
  }
  for (const auto& [index, field] :
       {std::pair{catalog.typeIndex, kType}, std::pair{catalog.titleIndex, kTitle}}) {
    const std::string keyed = table.indexField(index);
    if (keyed != field) {
      table.release();
      throw data::DataError(
          data::DataError::Kind::kCorruption, table.directory() / (std::string(index) + ".NTX"),
          "the index is keyed on " + keyed + ", but the catalog's order needs it keyed on " +
              std::string(field));
    }
  }
}

}  // namespace

void countRecords(data::Table& table, const Catalog& catalog, SharedVariables& vars) {
  if (!table.holds(catalog.table)) holdCatalog(table, catalog);
  table.open(catalog.table, {std::string(catalog.typeIndex)});
  checkCatalogLayout(table, catalog);
  std::vector<std::string> values;
  for (const RecordType& type : catalog.types) values.emplace_back(type.value);
  const std::vector<std::uint64_t> counts = table.countEach(kType, values);
  for (std::size_t i = 0; i < catalog.types.size(); ++i) {
    vars.*(catalog.types[i].count) = counts[i];
  }
  vars.HOWMANY = table.countAll();
}

}  // namespace folian::catalog
