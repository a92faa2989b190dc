// folian-admin backup: the files of a catalog folder in one archive, read as one picture.
#include "admin/backup.h"

#include <algorithm>

#include "admin/catalog_reading.h"
#include "catalog/catalog_files.h"
#include "data/ascii.h"
#include "data/error.h"
#include "data/folder_restore.h"

namespace folian::admin {

namespace fs = std::filesystem;
using data::DataError;

namespace {

// True when check reports a write that a crash cut off beside one of the tables `paths` names, or
// an init cut off: what it left is part of the picture.
bool cutOffWrites(data::Env& env, const fs::path& directory, const std::vector<fs::path>& paths) {
  if (data::fileExists(env, catalog::initJournalPath(directory))) return true;
  return std::any_of(paths.begin(), paths.end(), [&](const fs::path& path) {
    return !data::DataError::isIndexFile(path) && !unfinishedWrites(env, path).empty();
  });
}

// What cut-off writes left in `directory`: its files that belong to a catalog folder other than
// `main`, in the order of their names.
std::vector<fs::path> leftovers(data::Env& env, const fs::path& directory,
                                const std::vector<fs::path>& main) {
  std::vector<fs::path> found = catalogFolderFiles(env, directory);
  std::erase_if(found, [&](const fs::path& path) {
    return std::find(main.begin(), main.end(), path) != main.end();
  });
  return found;
}

}  // namespace

std::vector<fs::path> catalogFolderFiles(data::Env& env, const fs::path& directory) {
  std::error_code error;
  std::vector<std::string> names = env.list(directory, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, directory,
                    "cannot list the folder: " + error.message());
  }
  std::sort(names.begin(), names.end());
  std::vector<fs::path> files;
  for (const std::string& name : names) {
    if (catalog::isCatalogFolderFile(name)) files.push_back(directory / name);
  }
  return files;
}

std::vector<OpenedFile> openCatalogFolderFiles(data::Env& env, const fs::path& directory) {
  if (data::fileExists(env, data::restoreJournalPath(directory))) {
    throw DataError(DataError::Kind::kCorruption, data::restoreJournalPath(directory),
                    "a restore of the catalog was cut off; the next open of the catalog settles "
                    "it",
                    DataError::Remedy::kNone);
  }
  const auto isTable = [](const fs::path& path) {
    return data::sameIgnoringCase(path.extension().string(), ".DBF");
  };
  // The tables first: their readers' locks, once had, keep every write out (a pack under way
  // ends before), so what else the folder holds then is what the tables go with, and a journal
  // there is one a write that was cut off left. A trash table a write made meanwhile is locked
  // too, once the folder is listed again.
  std::vector<fs::path> paths;
  std::vector<OpenedFile> files;
  for (bool more = true; more;) {
    more = false;
    paths.clear();
    for (const fs::path& path : catalog::catalogAndTrashPaths(env, directory)) {
      if (!data::fileExists(env, path)) continue;
      paths.push_back(path);
      const std::string name = path.filename().string();
      if (!isTable(path) || std::any_of(files.begin(), files.end(), [&](const OpenedFile& file) {
            return file.name == name;
          })) {
        continue;
      }
      files.push_back({name, openCatalogFileForReading(env, path)});
      more = true;
    }
  }
  if (cutOffWrites(env, directory, paths)) {
    const std::vector<fs::path> more = leftovers(env, directory, paths);
    paths.insert(paths.end(), more.begin(), more.end());
  }
  for (const fs::path& path : paths) {
    if (!isTable(path))
      files.push_back({path.filename().string(), openCatalogFileForReading(env, path)});
  }
  return files;
}

std::vector<ArchiveSource> sourcesOf(const std::vector<OpenedFile>& files) {
  std::vector<ArchiveSource> sources;
  for (const OpenedFile& file : files) sources.push_back({file.name, file.file.get()});
  return sources;
}

BackupOutcome backupCatalog(const fs::path& directory, const fs::path& archive, std::int64_t mtime,
                            data::Env& env) {
  // Every file locked for reading before the first is read: no write comes between them.
  const std::vector<OpenedFile> files = openCatalogFolderFiles(env, directory);
  BackupOutcome outcome;
  // check reads the same picture beside the archive's writing (a reader's locks do not stand
  // in each other's way).
  std::future<void> checking =
      env.startThread([&] { outcome.problems = checkCatalogs(directory, env); });
  outcome.manifest = writeBackupFile(env, archive, sourcesOf(files), mtime);
  checking.get();
  return outcome;
}

}  // namespace folian::admin
