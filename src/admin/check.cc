// folian-admin check: every table and index verified in full, and what cut-off runs left.
#include "admin/check.h"

#include <algorithm>

#include "admin/catalog_reading.h"
#include "catalog/advice.h"
#include "catalog/catalog.h"
#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "catalog/trash.h"
#include "data/ascii.h"
#include "data/dbf_format.h"
#include "data/folder_restore.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/table_files.h"
#include "data/table_lock.h"
#include "data/table_pack.h"
#include "data/table_reading.h"
#include "data/write_journal.h"

namespace folian::admin {

namespace {

using Kind = data::DataError::Kind;
using Remedy = data::DataError::Remedy;
namespace fs = std::filesystem;

Problem problemOf(const data::DataError& error) {
  return {error.what(), error.remedy(), error.file()};
}

// Problems of one index of `dbf`, walking every entry.
void checkIndex(data::Env& env, const fs::path& directory, const catalog::IndexSpec& index,
                const data::DbfFile& dbf, std::vector<Problem>& problems) {
  const fs::path path = data::findFile(env, directory, index.name, ".NTX");
  const std::string name = path.filename().string();
  const std::size_t before = problems.size();
  std::size_t reported = 0;
  auto report = [&](const std::string& what) {
    if (++reported <= 10) problems.push_back({name + ": " + what, Remedy::kRebuildIndexes, path});
  };
  try {
    // Read under the reader's lock of its table, which stands for it.
    data::NtxIndex ntx = data::NtxIndex::open(env.openFile(path, data::OpenMode::kRead, false));
    if (ntx.keyField() != index.field) {
      report("keyed on " + ntx.keyField() + ", the catalog's order needs it keyed on " +
             std::string(index.field));
      return;
    }
    const data::DbfField& field = data::checkIndexHeader(ntx, dbf, path);
    data::checkIndexEntries(ntx, field, dbf, path);
  } catch (const data::DataError& error) {
    // What the entries cannot be judged without: their number, the first one.
    if (problems.size() == before) problems.push_back(problemOf(error));
    if (error.remedy() != Remedy::kRebuildIndexes || error.file() != path) return;
  }
  try {
    data::NtxIndex ntx = data::NtxIndex::open(env.openFile(path, data::OpenMode::kRead, false));
    if (ntx.keyField() != index.field) return;
    const data::DbfField& field = *dbf.findField(ntx.keyField());
    data::RecordCache records(dbf);
    std::vector<bool> seen(dbf.recordCount() + std::size_t{1}, false);
    for (auto cursor = ntx.first(); cursor.valid(); cursor.next()) {
      const data::IndexEntry& entry = cursor.entry();
      if (entry.record < 1 || entry.record > dbf.recordCount()) {
        report("an entry points to record " + std::to_string(entry.record) + ", beyond the table");
        continue;
      }
      if (seen[entry.record]) report("record " + std::to_string(entry.record) + " has two keys");
      seen[entry.record] = true;
      const char* bytes = records.record(entry.record);
      std::string value(bytes + field.offset, static_cast<std::size_t>(field.length));
      if (ntx.keyIsUpper()) value = data::upperAscii(value);
      if (value != entry.key) {
        report("the key of record " + std::to_string(entry.record) + " differs from its " +
               field.name + " field");
      }
    }
    const auto missing = static_cast<std::size_t>(std::count(seen.begin() + 1, seen.end(), false));
    if (missing > 0) report(std::to_string(missing) + " records have no key");
    if (reported > 10) {
      problems.push_back({name + ": " + std::to_string(reported - 10) + " more problems",
                          Remedy::kRebuildIndexes, path});
    }
  } catch (const data::DataError& error) {
    if (problems.size() == before) problems.push_back(problemOf(error));
  }
}

// Temporary files beside `path` that a cut-off pack or rebuild left.
void checkTemporaries(data::Env& env, const fs::path& path, std::vector<Problem>& problems) {
  const fs::path temporary = data::packTemporaryPath(path);
  if (data::fileExists(env, temporary)) {
    problems.push_back({temporary.filename().string() +
                            ": a temporary file that a pack or rebuild cut off left behind",
                        Remedy::kRebuildIndexes, temporary});
  }
}

// What a pack, a rebuild or a write of the table at `path` cut off left beside it.
void checkLeftovers(data::Env& env, const fs::path& directory, const fs::path& path,
                    const catalog::Catalog* catalog, std::vector<Problem>& problems) {
  const std::string name = path.filename().string();
  for (std::string& unfinished : unfinishedWrites(env, path)) {
    problems.push_back({unfinished.insert(0, name + ": "), Remedy::kRebuildIndexes, path});
  }
  checkTemporaries(env, path, problems);
  if (catalog != nullptr) {
    for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
      checkTemporaries(env, data::findFile(env, directory, index.name, ".NTX"), problems);
    }
  }
}

// The hidden temporaries of an export or a kept listing that a killed writer left in the folder
// (one a writer holds locked is being written now).
void checkOutputTemporaries(data::Env& env, const fs::path& directory,
                            std::vector<Problem>& problems) {
  std::error_code error;
  std::vector<std::string> entries = env.list(directory, error);
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const auto of = std::find_if(
        catalog::kOutputFiles.begin(), catalog::kOutputFiles.end(),
        [&](std::string_view output) { return catalog::isOutputTemporary(entry, output); });
    if (of == catalog::kOutputFiles.end() ||
        catalog::outputTemporaryBeingWritten(directory / entry)) {
      continue;
    }
    problems.push_back({entry + ": a temporary file that an export or listing into " +
                            std::string(*of) + " left behind when it was cut off",
                        Remedy::kRemoveLeftover, directory / entry});
  }
}

// Records after the last counted one. Beside the write journal of the program that holds the
// table they are what a write of its own left when it was cut off before its journal held it
// (its next write goes over them); beside a journal that a writer that is gone left (on a
// medium this program may not write, where the reader leaves the journal as it is) they are
// what such a write of that writer left, which the next opening of the table removes.
// Otherwise they are uncounted records, which repair removes or counts; FOLIAN says the same of
// them.
void checkStrayRecords(data::Env& env, const data::DbfFile& dbf, const fs::path& path,
                       std::vector<Problem>& problems) {
  const std::string fact = data::uncountedRecordsFact(dbf.layout());
  if (fact.empty()) return;
  const std::string stray = path.filename().string() + ": " + fact;
  if (!data::fileExists(env, data::writeJournalPath(path))) {
    problems.push_back({stray, Remedy::kRepairTable, path});
  } else if (!data::heldForWriting(env, path)) {
    problems.push_back({stray + ", left by a write that was cut off before its journal held it; "
                                "opening the table removes them",
                        Remedy::kRebuildIndexes, path});
  }
}

// What the reader's opening of the table at `path` completed of a journal a crash left, as
// facts that need nothing more.
void reportCompleted(const data::JournalCompletion& completed, const fs::path& path,
                     std::vector<Problem>& problems) {
  const std::string name = path.filename().string();
  if (const std::size_t steps = completed.steps; steps > 0) {
    problems.push_back(
        {name + ": " + std::to_string(steps) +
             (steps == 1 ? " write a crash cut off was" : " writes a crash cut off were") +
             " kept in its journal " + data::writeJournalPath(path).filename().string() + "; " +
             (steps == 1 ? "it was" : "they were") + " completed",
         Remedy::kNone, path});
  }
  if (!completed.cutOff.empty()) {
    problems.push_back({name + ": " + completed.cutOff +
                            ", left by a write that was cut off before its journal held it; "
                            "they were removed",
                        Remedy::kNone, path});
  }
}

// Every record's deletion flag (the first ten bad ones reported); true when all are sound.
bool checkFlags(const data::DbfFile& dbf, const fs::path& path, std::vector<Problem>& problems) {
  const std::string name = path.filename().string();
  const data::DbfLayout& layout = dbf.layout();
  data::RecordCache records(dbf);
  std::size_t bad = 0;
  records.scan([&](std::uint32_t record, const char* bytes) {
    if (bytes[0] != data::dbf::kLive && bytes[0] != data::dbf::kDeleted && ++bad <= 10) {
      problems.push_back({name + ": record " + std::to_string(record) + " has deletion flag " +
                              data::hexByte(static_cast<std::uint8_t>(bytes[0])) + " at offset " +
                              std::to_string(layout.recordOffset(record)) +
                              " (20h or 2Ah expected)",
                          Remedy::kRestoreTable, path});
    }
    return true;
  });
  return bad == 0;
}

void checkTable(data::Env& env, const fs::path& directory, std::string_view table,
                const catalog::Catalog* catalog, std::vector<Problem>& problems) {
  const fs::path path = data::findFile(env, directory, table, ".DBF");
  bool sound = false;
  bool opened = false;
  try {
    // Beside FOLIAN, between two of its writes; the steps a crash left in a write journal are
    // completed first, and said so.
    data::JournalCompletion completed;
    data::DbfFile dbf = data::openTableForReading(env, path, &completed);
    opened = true;
    // Under the reader's lock no pack or rebuild is under way: what one left was cut off.
    checkLeftovers(env, directory, path, catalog, problems);
    reportCompleted(completed, path, problems);
    checkStrayRecords(env, dbf, path, problems);
    if (catalog != nullptr) {
      catalog::checkCatalogLayout(dbf, *catalog);
    } else {
      catalog::checkUsageLayout(dbf);
    }
    sound = checkFlags(dbf, path, problems);
    if (catalog == nullptr) return;
    if (sound) {
      for (const catalog::IndexSpec& index : catalog::indexesOf(*catalog)) {
        checkIndex(env, directory, index, dbf, problems);
      }
    }
  } catch (const data::DataError& error) {
    // A table being written is not at fault, nor its indexes, written with it; nor is what its
    // writer has beside it meanwhile.
    if (error.kind() == Kind::kLocked) {
      problems.push_back(problemOf(error));
      return;
    }
    if (!opened) checkLeftovers(env, directory, path, catalog, problems);
    problems.push_back(problemOf(error));
  }
  if (catalog != nullptr && !sound) {
    problems.push_back({std::string(catalog->typeIndex) + ".NTX, " +
                            std::string(catalog->titleIndex) + ".NTX: not checked while " +
                            path.filename().string() + " is at fault",
                        Remedy::kNone, path});
  }
}

}  // namespace

// The trash of `catalog`, where it has one: its layout, every record's flag, and what a cut-off
// write left beside it.
void checkTrash(data::Env& env, const fs::path& directory, const catalog::Catalog& catalog,
                std::vector<Problem>& problems) {
  const fs::path path = data::findFile(env, directory, catalog::trashTableOf(catalog), ".DBF");
  if (!data::fileExists(env, path)) return;
  checkLeftovers(env, directory, path, nullptr, problems);
  try {
    data::JournalCompletion completed;
    data::DbfFile dbf = data::openTableForReading(env, path, &completed);
    reportCompleted(completed, path, problems);
    checkStrayRecords(env, dbf, path, problems);
    catalog::checkTrashLayout(dbf);
    checkFlags(dbf, path, problems);
  } catch (const data::DataError& error) {
    problems.push_back(problemOf(error));
  }
}

// A restore cut off part way, which the next open of the catalog settles: what the folder holds
// until then is neither catalog.
bool checkRestore(data::Env& env, const fs::path& directory, std::vector<Problem>& problems) {
  const fs::path journal = data::restoreJournalPath(directory);
  if (!data::fileExists(env, journal)) return false;
  const bool committed = data::readRenameJournal(env, journal, data::kRestoreSuffix).committed;
  problems.push_back({"a restore of the catalog was cut off (its journal " +
                          journal.filename().string() + " is still there): " +
                          (committed ? "it was committed, and the next open of the catalog "
                                       "finishes it, which gives the restored catalog"
                                     : "it was not committed, and the next open of the catalog "
                                       "takes it back, which leaves the old catalog"),
                      Remedy::kNone, journal});
  return true;
}

std::vector<Problem> checkCatalogs(const fs::path& directory, data::Env& env) {
  std::vector<Problem> problems;
  if (checkRestore(env, directory, problems)) return problems;
  if (data::fileExists(env, catalog::initJournalPath(directory))) {
    problems.push_back({"an init of the catalog was cut off (its journal " +
                            catalog::initJournalPath(directory).filename().string() +
                            " is still there)",
                        Remedy::kFinishInit, catalog::initJournalPath(directory)});
    return problems;
  }
  const std::vector<fs::path> paths = catalog::catalogPaths(env, directory);
  if (std::none_of(paths.begin(), paths.end(),
                   [&](const fs::path& p) { return data::fileExists(env, p); })) {
    problems.push_back({directory.string() + ": holds none of the catalog's files",
                        Remedy::kCreateCatalog, directory});
    return problems;
  }
  checkTable(env, directory, catalog::kUsageTable, nullptr, problems);
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    checkTable(env, directory, catalog.table, &catalog, problems);
    checkTrash(env, directory, catalog, problems);
  }
  checkOutputTemporaries(env, directory, problems);
  return problems;
}

std::vector<std::string> problemLines(const std::vector<Problem>& problems) {
  std::vector<std::string> lines;
  for (const Problem& problem : problems) lines.push_back(problem.text);
  return lines;
}

std::vector<std::string> adviceLines(const std::vector<Problem>& problems,
                                     const fs::path& directory) {
  std::vector<std::string> lines;
  for (const Problem& problem : problems) {
    const std::string line = catalog::adviceFor(problem.remedy, directory, problem.file);
    if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace folian::admin
