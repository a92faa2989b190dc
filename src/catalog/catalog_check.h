#pragma once

#include "catalog/catalog.h"
#include "data/dbf.h"
#include "data/table.h"

namespace folian::catalog {

// Checks that the open `table` can serve as `catalog`: the six record fields exist and are
// character fields (any width the table format allows), and TYPE holds the catalog's longest
// type word. Throws DataError (kUnsupported) naming the table and the field otherwise.
void checkCatalogLayout(const data::Table& table, const Catalog& catalog);

// Checks that the open `table` can serve as the usage table: DBF a character field wide enough
// for the catalogs' names, LST_UPDT a date field.
void checkUsageLayout(const data::Table& table);

// Checks that the open `table` can serve as a trash table (trash.h): the six record fields and
// HAPPENED, ON_DATE and AT_TIME, of their types.
void checkTrashLayout(const data::Table& table);

// The same checks on a table file opened without the Table (for folian-admin).
void checkCatalogLayout(const data::DbfFile& dbf, const Catalog& catalog);
void checkUsageLayout(const data::DbfFile& dbf);
void checkTrashLayout(const data::DbfFile& dbf);

}  // namespace folian::catalog
