#include "admin/catalog_reading.h"

#include "catalog/catalog_check.h"
#include "data/ascii.h"
#include "data/table_files.h"
#include "data/table_lock.h"
#include "data/table_pack.h"
#include "data/table_reading.h"
#include "data/write_journal.h"

namespace folian::admin {

namespace fs = std::filesystem;

std::vector<std::string> unfinishedWrites(data::Env& env, const fs::path& tablePath) {
  std::vector<std::string> found;
  if (data::fileExists(env, data::packJournalPath(tablePath))) {
    found.push_back("a pack or import was cut off (its journal " +
                    data::packJournalPath(tablePath).filename().string() + " is still there)");
  }
  // The journal of a program that holds the table is its own: the files in place hold every
  // write it finished.
  if (const std::size_t steps = data::journalledSteps(env, tablePath);
      steps > 0 && !data::heldForWriting(env, tablePath)) {
    found.push_back(std::to_string(steps) +
                    (steps == 1 ? " write a crash cut off is" : " writes a crash cut off are") +
                    " kept in its journal " +
                    data::writeJournalPath(tablePath).filename().string() +
                    "; opening the table completes " + (steps == 1 ? "it" : "them"));
  }
  return found;
}

std::unique_ptr<data::File> openCatalogFileForReading(data::Env& env, const fs::path& path) {
  // A table under the reader's lock, which stands for its indexes and journals too.
  if (data::sameIgnoringCase(path.extension().string(), ".DBF")) {
    return data::openTableFileForReading(env, path);
  }
  return env.openFile(path, data::OpenMode::kRead, false);
}

CatalogForReading openCatalogForReading(data::Env& env, const fs::path& directory,
                                        const catalog::Catalog& catalog,
                                        std::optional<std::string_view> indexName) {
  const fs::path path = data::findFile(env, directory, catalog.table, ".DBF");
  CatalogForReading opened{data::openTableForReading(env, path), std::nullopt, nullptr};
  if (const std::vector<std::string> unfinished = unfinishedWrites(env, path);
      !unfinished.empty()) {
    // What the table holds is not what it will hold once that is settled.
    throw data::DataError(data::DataError::Kind::kCorruption, path, unfinished.front(),
                          data::DataError::Remedy::kRebuildIndexes);
  }
  catalog::checkCatalogLayout(opened.dbf, catalog);
  if (indexName) {
    const fs::path indexPath = data::findFile(env, directory, *indexName, ".NTX");
    // Under the reader's lock of its table, which stands for it.
    opened.index.emplace(
        data::NtxIndex::open(env.openFile(indexPath, data::OpenMode::kRead, false)));
    opened.keyField = &data::checkIndexAgainst(*opened.index, opened.dbf, indexPath);
  }
  return opened;
}

}  // namespace folian::admin
