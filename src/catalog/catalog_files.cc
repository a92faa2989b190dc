/*
 * Works out which files belong to a catalog folder and what state they are in. The names come from
 * the catalog descriptions; the path functions look them up in a folder, and the name tests
 * classify a folder entry by its text alone. missingTableRemedy() builds on these paths to choose
 * the advice for a lost table, and a lock probe tells a temporary still being written from an
 * abandoned one.
 */
#include "catalog/catalog_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "catalog/trash.h"
#include "data/ascii.h"
#include "data/env.h"

namespace folian::catalog {

namespace fs = std::filesystem;
using data::DataError;

std::array<IndexSpec, 2> indexesOf(const Catalog& catalog) {
  return {{{catalog.typeIndex, kType}, {catalog.titleIndex, kTitle}}};
}

std::vector<fs::path> catalogPaths(data::Env& env, const fs::path& directory) {
  std::vector<fs::path> paths = {data::findFile(env, directory, kUsageTable, ".DBF")};
  for (const Catalog& catalog : catalogs()) {
    paths.push_back(data::findFile(env, directory, catalog.table, ".DBF"));
    for (const IndexSpec& index : indexesOf(catalog)) {
      paths.push_back(data::findFile(env, directory, index.name, ".NTX"));
    }
  }
  return paths;
}

std::vector<fs::path> catalogAndTrashPaths(data::Env& env, const fs::path& directory) {
  std::vector<fs::path> paths = catalogPaths(env, directory);
  for (const Catalog& catalog : catalogs()) {
    const fs::path trash = data::findFile(env, directory, trashTableOf(catalog), ".DBF");
    // Trash tables are optional, so they are listed only when present, whereas the seven catalog
    // paths are listed whether or not the files exist.
    if (data::fileExists(env, trash)) paths.push_back(trash);
  }
  return paths;
}

bool isCatalogFolderFile(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return false;
  // With an empty folder the journal path is just its file name, which keeps that name defined in
  // one place.
  if (data::sameIgnoringCase(name, initJournalPath({}).filename().string())) return true;
  std::vector<std::string> names = {std::string(kUsageTable) + ".DBF"};
  for (const Catalog& catalog : catalogs()) {
    names.push_back(std::string(catalog.table) + ".DBF");
    names.push_back(trashTableOf(catalog) + ".DBF");
    for (const IndexSpec& index : indexesOf(catalog))
      names.push_back(std::string(index.name) + ".NTX");
  }
  for (const std::string& file : names) {
    if (name.size() < file.size() || !data::sameIgnoringCase(name.substr(0, file.size()), file)) {
      continue;
    }
    // After a full match the name must end or go on with a dot and at least one more character:
    // REGULAR.DBF and REGULAR.DBF.write-journal pass, REGULAR.DBFX and "REGULAR.DBF." do not.
    if (name.size() == file.size() || (name[file.size()] == '.' && name.size() > file.size() + 1)) {
      return true;
    }
  }
  return false;
}

fs::path initJournalPath(const fs::path& directory) {
  return directory / "folian-init.journal";
}

data::DataError::Remedy missingTableRemedy(data::Env& env, const fs::path& directory) {
  // The journal is looked for first: a cut-off init may leave some tables or none, which the tests
  // below would take for a lost table or an empty folder.
  if (data::fileExists(env, initJournalPath(directory))) {
    return data::DataError::Remedy::kFinishInit;
  }
  const std::vector<fs::path> paths = catalogPaths(env, directory);
  // One surviving file of the seven, even an index, is enough to rule out creating a new catalog.
  // Trash tables are not counted.
  if (std::none_of(paths.begin(), paths.end(),
                   [&](const fs::path& p) { return data::fileExists(env, p); })) {
    return data::DataError::Remedy::kCreateCatalog;
  }
  return data::DataError::Remedy::kRestoreTable;
}

bool isOutputTemporary(std::string_view entry, std::string_view target) {
  constexpr std::size_t kSuffix = 6;
  // The 2 is for the two dots: REGULAR.TXT has 11 characters, so its temporary has 11 + 6 + 2 =
  // 19. Testing the size first keeps the later positions within the entry. Case must match
  // exactly, and the six characters may be anything.
  return entry.size() == target.size() + kSuffix + 2 && entry.front() == '.' &&
         entry.substr(1, target.size()) == target && entry[target.size() + 1] == '.';
}

bool outputTemporaryBeingWritten(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting if the path is
  // a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // A file that cannot be opened, for instance one already renamed, counts as not being written.
  if (fd < 0) return false;
  // flock() locks conflict between any two opens, within one process too.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  // The shared lock was tried without waiting, so EWOULDBLOCK means an exclusive holder exists,
  // while two probes at once do not disturb each other. Closing the descriptor dropped any lock
  // gained.
  return held;
}

}  // namespace folian::catalog
