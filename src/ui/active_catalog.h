#pragma once

#include <optional>

#include "catalog/catalog.h"
#include "data/error.h"
#include "ui/session.h"

namespace folian::ui {

// The catalog DBNAM names, the one the screens work on. Throws DataError (kInvalidArgument) when
// no catalog is chosen or none has that name.
const catalog::Catalog& activeCatalog(const Session& session);

// Which of a catalog's two indexes comes first, and so controls the order of its records.
enum class Order { kByType, kByTitle };

// Opens the active catalog afresh with both its indexes, the one of `order` first, and goes to
// its first record, so that no screen relies on the position a screen before it left. A held
// catalog that another program changed meanwhile is read again first, with the checks of an
// opening (catalog::readAgainIfChanged), so the screen works on the files as they are. Throws
// DataError.
const catalog::Catalog& reopenCatalog(Session& session, Order order);

// After a write refused because another program changed the catalog (DataError kChanged): reads
// the active catalog again as it now stands, with the checks of an opening. Returns what those
// checks found when the catalog cannot be used as it is (it is then no longer held).
std::optional<data::DataError> readCatalogAgain(Session& session);

}  // namespace folian::ui
