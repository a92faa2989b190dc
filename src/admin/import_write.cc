#include "admin/import_write.h"

#include "data/table_pack.h"

namespace folian::admin {

void addRecords(const data::TableFiles& files, data::OpenTable& table,
                std::span<const std::string> records) {
  // Records marked deleted stay as they are: an import removes nothing.
  table = data::rewriteTable(files, table.dbf, table.indexes, {"import", true, records});
}

}  // namespace folian::admin
