/*
 * Opens one catalog's table, checks its layout and counts its records by type and in total.
 * counts[i] belongs to types[i] because the values are gathered in that order; a member pointer
 * names each target.
 */
#include "data/counting.h"

#include <string>
#include <vector>

#include "data/catalog_check.h"

namespace folian::data {

void countRecords(Table& table, const Catalog& catalog, SharedVariables& vars) {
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

}  // namespace folian::data
