#pragma once

#include "catalog/catalog.h"
#include "ui/session.h"

namespace folian::ui {

// The catalog DBNAM names, the one the screens work on. Throws DataError (kInvalidArgument) when
// no catalog is chosen or none has that name.
const catalog::Catalog& activeCatalog(const Session& session);

// Which of a catalog's two indexes comes first, and so controls the order of its records.
enum class Order { kByType, kByTitle };

// Opens the active catalog afresh with both its indexes, the one of `order` first, and goes to
// its first record, so that no screen relies on the position a screen before it left. Throws
// DataError.
const catalog::Catalog& reopenCatalog(Session& session, Order order);

}  // namespace folian::ui
