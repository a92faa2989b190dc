#pragma once

#include "data/catalog.h"
#include "data/table.h"

namespace folian::data {

// Opens `catalog`'s table with its type index alone and sets, in `vars`, the six type counts of
// that catalog and HOWMANY; the other catalog's counts are left as they were. A record whose TYPE
// is blank or foreign counts in HOWMANY only. Leaves the table open at end-of-file.
void countRecords(Table& table, const Catalog& catalog, SharedVariables& vars);

}  // namespace folian::data
