#include "catalog/catalog_files.h"

#include <algorithm>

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

}  // namespace folian::catalog
