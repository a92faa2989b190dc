#include "catalog/catalog_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

fs::path initJournalPath(const fs::path& directory) {
  return directory / "folian-init.journal";
}

data::DataError::Remedy missingTableRemedy(data::Env& env, const fs::path& directory) {
  if (data::fileExists(env, initJournalPath(directory))) {
    return data::DataError::Remedy::kFinishInit;
  }
  const std::vector<fs::path> paths = catalogPaths(env, directory);
  if (std::none_of(paths.begin(), paths.end(),
                   [&](const fs::path& p) { return data::fileExists(env, p); })) {
    return data::DataError::Remedy::kCreateCatalog;
  }
  return data::DataError::Remedy::kRestoreTable;
}

bool isOutputTemporary(std::string_view entry, std::string_view target) {
  constexpr std::size_t kSuffix = 6;
  return entry.size() == target.size() + kSuffix + 2 && entry.front() == '.' &&
         entry.substr(1, target.size()) == target && entry[target.size() + 1] == '.';
}

bool outputTemporaryBeingWritten(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // flock() locks conflict between any two opens, within one process too.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace folian::catalog
