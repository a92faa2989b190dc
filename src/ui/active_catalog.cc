/*
 * Looks up the catalog the session's DBNAM names and reopens the session's one table on it; the
 * lookup comes first, so a name findCatalog does not know throws before the table is touched.
 */
#include "ui/active_catalog.h"

#include <string>
#include <vector>

#include "data/error.h"

namespace folian::ui {

const catalog::Catalog& activeCatalog(const Session& session) {
  const std::string& name = session.vars.DBNAM;
  const catalog::Catalog* catalog = catalog::findCatalog(name);
  if (catalog == nullptr) {
    throw data::DataError(data::DataError::Kind::kInvalidArgument, {},
                          name.empty() ? std::string("no catalog is chosen")
                                       : "no catalog is called \"" + name + "\"");
  }
  return *catalog;
}

const catalog::Catalog& reopenCatalog(Session& session, Order order) {
  const catalog::Catalog& catalog = activeCatalog(session);
  std::vector<std::string> indexes = {std::string(catalog.typeIndex),
                                      std::string(catalog.titleIndex)};
  // Both indexes are opened either way; kByTitle only turns {type, title} into {title, type}.
  if (order == Order::kByTitle) std::swap(indexes[0], indexes[1]);
  session.table.open(catalog.table, indexes);
  session.table.goTop();
  return catalog;
}

}  // namespace folian::ui
