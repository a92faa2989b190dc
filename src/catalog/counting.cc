#include "catalog/counting.h"

#include <string>
#include <vector>

#include "catalog/catalog_check.h"
#include "catalog/held_catalog.h"

namespace folian::catalog {

void countRecords(data::Table& table, const Catalog& catalog, SharedVariables& vars) {
  // What another program changed since the catalog was read is read again, with the checks of
  // an opening.
  if (table.holds(catalog.table) && table.changedFile(catalog.table)) table.release(catalog.table);
  holdCatalog(table, catalog);
  // The layout is checked on the table alone; its type index is then read and checked while
  // the records are counted.
  table.open(catalog.table);
  checkCatalogLayout(table, catalog);
  std::vector<std::string> values;
  for (const RecordType& type : catalog.types) values.emplace_back(type.value);
  const std::vector<std::uint64_t> counts =
      table.openAndCountEach(catalog.table, {std::string(catalog.typeIndex)}, kType, values);
  for (std::size_t i = 0; i < catalog.types.size(); ++i) {
    vars.*(catalog.types[i].count) = counts[i];
  }
  vars.HOWMANY = table.countAll();
}

}  // namespace folian::catalog
