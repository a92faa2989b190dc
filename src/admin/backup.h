#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/backup_archive.h"
#include "admin/check.h"
#include "data/env.h"

namespace folian::admin {

// What a backup did.
struct BackupOutcome {
  Manifest manifest;              // the files it holds
  std::vector<Problem> problems;  // what check finds in them (empty: the catalog is sound)
};

// folian-admin backup: writes one archive at `archive` (backup_archive.h) of every file of the
// catalog in `directory`: the seven, the trash tables, and what a cut-off write left beside a
// table that check reports (its journal and temporaries), so the archive holds what the next
// open settles. The files are read as check reads them, each under the lock of a reader, all of
// them locked before the first is read and until the last is, so the archive is one picture of
// the catalog between two writes; programs that write are refused meanwhile. check runs over
// the same picture at the same time; a catalog found unsound is backed up all the same, and
// the outcome lists the problems. Every entry is dated `mtime`. Throws DataError: the folder
// holds a restore cut off part way (the next open settles it), a file is in use by a program
// that writes, or the archive cannot be written (then no archive is left: backup_archive.h).
BackupOutcome backupCatalog(const std::filesystem::path& directory,
                            const std::filesystem::path& archive, std::int64_t mtime,
                            data::Env& env = data::posixEnv());

// The files backupCatalog takes from `directory`, open for reading under a reader's lock.
// The files of `directory` that belong to a catalog folder (catalog::isCatalogFolderFile), in
// the order of their names. Throws DataError (kIOError) when the folder cannot be listed.
std::vector<std::filesystem::path> catalogFolderFiles(data::Env& env,
                                                      const std::filesystem::path& directory);

struct OpenedFile {
  std::string name;
  std::unique_ptr<data::File> file;
};
std::vector<OpenedFile> openCatalogFolderFiles(data::Env& env,
                                               const std::filesystem::path& directory);
// `files` as archive sources.
std::vector<ArchiveSource> sourcesOf(const std::vector<OpenedFile>& files);

}  // namespace folian::admin
