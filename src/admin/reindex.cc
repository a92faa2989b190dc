// folian-admin reindex: the four indexes rebuilt from their tables.
#include "admin/reindex.h"

#include "admin/admin_files.h"
#include "catalog/catalog.h"
#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "data/record_pass.h"
#include "data/table_open.h"
#include "data/table_pack.h"

namespace folian::admin {

namespace fs = std::filesystem;

// Works one catalog at a time: a table that fails to open or fails a check throws before its own
// indexes are rebuilt, but those of catalogs handled earlier stay rebuilt, and their report lines
// are lost with the exception.
std::vector<std::string> reindexCatalogs(const fs::path& directory, data::Env& env) {
  std::vector<std::string> done;
  const data::TableFiles files(directory, env);
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    data::OpenTable table = data::openTableFiles(files, catalog.table, {});
    catalog::checkCatalogLayout(table.dbf, catalog);
    // Indexes are built from the table only once every one of its records is sound.
    data::checkRecordFlags(table.dbf);
    // Takes the locks on all of this catalog's indexes before the first is rewritten, so a refusal
    // on a later one leaves none of them replaced. They are held until this catalog is done.
    std::vector<std::unique_ptr<data::File>> locks;
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      locks.push_back(lockForWriting(env, files.indexPath(index.name)));
    }
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      const fs::path path = files.indexPath(index.name);
      data::rebuildIndexFile(files, table.dbf, *table.dbf.findField(index.field), path);
      // The key count reported is the table's record count, not read back from the new index.
      done.push_back(path.filename().string() + ": rebuilt from " +
                     table.dbf.file().path().filename().string() + " (" +
                     std::to_string(table.dbf.recordCount()) + " keys on " +
                     std::string(index.field) + ")");
    }
  }
  return done;
}

}  // namespace folian::admin
