#pragma once

#include "catalog/catalog.h"
#include "data/table.h"

namespace folian::catalog {

// Holds `catalog`'s table and both its indexes in `table` for the session (holdCatalog; once: a
// recount of the held catalog finds them held, and reads them again only when another program
// changed them meanwhile), opens the table with its type index alone and
// sets, in `vars`, the six type counts of that catalog and HOWMANY; the other catalog's counts
// are left as they were. A record whose TYPE is blank or foreign counts in HOWMANY only. The
// count's pass checks every record and every key of the type index; the title index is checked
// when it is first opened. Leaves the table open at end-of-file.
void countRecords(data::Table& table, const Catalog& catalog, SharedVariables& vars);

}  // namespace folian::catalog
