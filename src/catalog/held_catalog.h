#pragma once

// The files FOLIAN holds for the session (the usage table and the catalog in use), and the same
// files read again when another program changed them meanwhile.

#include "catalog/catalog.h"
#include "data/table.h"

namespace folian::catalog {

// Holds the usage table, unless `table` holds it already. Its holder lock is also the folder's
// (data/lock_layout.h), so this comes before the catalog's: a second FOLIAN in the folder is
// refused here (DataError kLocked), whichever catalog it asks for.
void holdUsageTable(data::Table& table);

// Holds `catalog`'s table and both its indexes, unless `table` holds them already, each index
// checked to be keyed on the field whose order the catalog takes from it. A missing table is
// advised on by what the folder holds: nothing of a catalog, what an init cut off left, or the
// rest of one. Throws DataError; the catalog is then not held.
void holdCatalog(data::Table& table, const Catalog& catalog);

// When a held file of `catalog` (or the usage table) is no longer the file at its name as it
// was read (another program wrote, replaced or removed it), lets go of it and holds it again,
// with every check of an opening and the title index's as well: both indexes' pages, the layout,
// and the first pass over the records, which checks every flag and both indexes' keys. True
// when anything was read again. Throws what the checks find; the catalog is then not held (the
// usage table, and with it the folder, still is). Nothing is read when nothing is held.
bool readAgainIfChanged(data::Table& table, const Catalog& catalog);

// The same for the usage table alone, which is then open (for the main menu's reads).
bool readUsageAgainIfChanged(data::Table& table);

}  // namespace folian::catalog
