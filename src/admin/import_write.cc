#include "admin/import_write.h"

#include "data/table_lock.h"
#include "data/table_pack.h"

namespace folian::admin {

void addRecords(const data::TableFiles& files, data::OpenTable& table,
                std::span<const std::string> records) {
  // Records marked deleted stay as they are: an import removes nothing. Readers of the table
  // (which read its indexes with it) wait while the new files are renamed into place; the old
  // ones go after the writer's lock.
  data::OpenTable rewritten = [&] {
    const data::WriteLock writing(files.env(), table.dbf.file());
    return data::rewriteTable(files, table.dbf, table.indexes, {"import", true, records});
  }();
  table = std::move(rewritten);
}

}  // namespace folian::admin
