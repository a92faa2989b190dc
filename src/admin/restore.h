#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "admin/backup_archive.h"
#include "admin/check.h"
#include "data/env.h"

namespace folian::admin {

struct RestoreOptions {
  std::int64_t mtime = 0;  // the date of the entries of the archive of the replaced files
  std::string stamp;       // "YYYYMMDD-HHMMSS", in that archive's name
};

// What a restore did.
struct RestoreOutcome {
  Manifest manifest;                      // the files restored
  std::filesystem::path replacedArchive;  // the backup of the files replaced ("": none)
  std::vector<Problem> problems;          // what check finds in the restored catalog
};

// folian-admin restore: puts the catalog of the backup `archive` into `directory` (created when
// missing), all or none:
//   1. The archive is read whole and checked (backup_archive.h: its manifest, every file's size
//      and digest, none missing or added, every name one a catalog folder holds); one that is
//      damaged, cut off or not a backup is refused, and nothing is done.
//   2. The catalog's files in `directory` are locked for writing (refused, kLocked, while FOLIAN
//      or another program has them), and those there are kept in a new backup beside `archive`,
//      folian-replaced-STAMP.tar.gz, written as a backup is.
//   3. The archive's files are written beside those they replace and renamed into place under
//      the folder's restore journal (data/folder_restore.h), the folder's other catalog files
//      removed: a kill or a failure at any point leaves the old catalog or the restored one,
//      which the next open (or the next restore) settles, and check names in the meantime.
// Then check runs over the restored catalog. Throws DataError.
RestoreOutcome restoreCatalog(const std::filesystem::path& archive,
                              const std::filesystem::path& directory, const RestoreOptions& options,
                              data::Env& env = data::posixEnv());

// The name of the backup of the files a restore at `stamp` replaced.
std::string replacedFileName(std::string_view stamp);

}  // namespace folian::admin
