/*
 * Creates, verifies, re-indexes and mends the tables and indexes of a catalog folder, finding each
 * file through findFile. Checking opens files read-only and gathers problems as lines of text:
 * each table is looked at first, then its indexes entry by entry against that table, and a
 * DataError met while reading one becomes a line so that the rest is still checked. Creating,
 * re-indexing and repairing write, and let a failure reach the caller as an exception. An index is
 * built from its table's records, so the table has to be complete before its indexes are made.
 */
#include "data/maintenance.h"

#include <algorithm>

#include "data/catalog.h"
#include "data/catalog_check.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/record_cache.h"
#include "data/sample_catalog.h"
#include "data/table_files.h"
#include "data/table_pack.h"

namespace folian::data {

namespace {

using Kind = DataError::Kind;
namespace fs = std::filesystem;

// Both members are views, so the text they refer to must outlive the spec.
struct IndexSpec {
  std::string_view name;
  std::string_view field;
};

// initCatalogs lists its paths in this order and later creates the files by position, so both
// loops must go through this one function.
std::array<IndexSpec, 2> indexesOf(const Catalog& catalog) {
  return {{{catalog.typeIndex, kType}, {catalog.titleIndex, kTitle}}};
}

template <std::size_t N>
std::vector<DbfFieldSpec> specs(const std::array<FieldLayout, N>& layout) {
  std::vector<DbfFieldSpec> out;
  for (const FieldLayout& field : layout) out.push_back({field.name, field.type, field.width});
  return out;
}

// A live record of `dbf` with `values` in the named fields and every other field blank.
std::string makeRecord(
    const DbfFile& dbf,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // Starting from a blank record means a value shorter than its field needs no padding here.
  std::string record = dbf.blankRecord();
  for (const auto& [name, value] : values) {
    // Each name must be a field of `dbf`, since the pointer is used without a test.
    const DbfField* field = dbf.findField(name);
    const auto width = static_cast<std::size_t>(field->length);
    // As many bytes are replaced as are put in, so the record keeps its length: in a field 10
    // wide, a value of 14 characters gives its first 10, and one of 4 leaves the last 6 bytes
    // blank.
    record.replace(field->offset, std::min(width, value.size()), value.substr(0, width));
  }
  return record;
}

// The high half of the byte comes first: 26 is 1 * 16 + 10, so it gives "1Ah".
std::string hexByte(unsigned char value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[value >> 4], kDigits[value & 15]} + "h";
}

std::string describe(const DataError& error) {
  return error.what();
}

// Problems of one index of `dbf`, walking every entry.
void checkIndex(const fs::path& directory, const IndexSpec& index, const DbfFile& dbf,
                std::vector<std::string>& problems) {
  const fs::path path = findFile(directory, index.name, ".NTX");
  const std::string name = path.filename().string();
  try {
    NtxIndex ntx = NtxIndex::open(openFile(path, OpenMode::kRead, true));
    // An index on another field would differ in nearly every entry, so this one line stands for
    // them all and the walk is left out.
    if (ntx.keyField() != index.field) {
      problems.push_back(name + ": keyed on " + ntx.keyField() + ", it must be keyed on " +
                         std::string(index.field) + "; run 'folian-admin reindex'");
      return;
    }
    const DbfField& field = checkIndexAgainst(ntx, dbf, path);
    RecordCache records(dbf);
    // Indexed by record number, which starts at 1, so slot 0 stays unused: a table of 3 records
    // has 4 slots. The size_t makes the sum wider than the 32-bit count.
    std::vector<bool> seen(dbf.recordCount() + std::size_t{1}, false);
    std::optional<IndexEntry> previous;
    std::size_t reported = 0;
    // Counts every problem but lists only the first ten; with 13 found, the line after the loop
    // says "3 more problems".
    auto report = [&](const std::string& what) {
      if (++reported <= 10) problems.push_back(name + ": " + what);
    };
    for (auto cursor = ntx.first(); cursor.valid(); cursor.next()) {
      const IndexEntry& entry = cursor.entry();
      // Entries must rise strictly, by key and then by record number: after key "A" of record 5,
      // key "A" of record 7 is in order, while record 3, or record 5 again, is not.
      if (previous && (entry.key < previous->key ||
                       (entry.key == previous->key && entry.record <= previous->record))) {
        report("entry for record " + std::to_string(entry.record) + " is out of order");
      }
      // Copied, because the cursor moves on. An entry out of order is kept too, so each one is
      // compared with its direct neighbour.
      previous = entry;
      // This test has to come before the number is used to index `seen` and to fetch the record.
      if (entry.record < 1 || entry.record > dbf.recordCount()) {
        report("an entry points to record " + std::to_string(entry.record) + ", beyond the table");
        continue;
      }
      if (seen[entry.record]) report("record " + std::to_string(entry.record) + " has two keys");
      seen[entry.record] = true;
      const char* bytes = records.record(entry.record);
      std::string value(bytes + field.offset, static_cast<std::size_t>(field.length));
      // Such an index holds its keys in capitals, so the field is raised the same way before the
      // two are compared.
      if (ntx.keyIsUpper()) value = upperAscii(value);
      if (value != entry.key) {
        report("the key of record " + std::to_string(entry.record) + " differs from its " +
               field.name + " field");
      }
    }
    // Skips the unused slot 0. The deleted flag is not looked at, so a deleted record needs a key
    // as well. With 5 records and entries for 1, 2 and 4, two are missing.
    const auto missing = static_cast<std::size_t>(std::count(seen.begin() + 1, seen.end(), false));
    if (missing > 0) report(std::to_string(missing) + " records have no key");
    if (reported > 10)
      problems.push_back(name + ": " + std::to_string(reported - 10) + " more problems");
    if (reported > 0) problems.push_back(name + ": run 'folian-admin reindex' to rebuild it");
  } catch (const DataError& error) {
    problems.push_back(describe(error));
  }
}

// A null `catalog` means the usage table, which has its own layout and no indexes.
void checkTable(const fs::path& directory, std::string_view table, const Catalog* catalog,
                std::vector<std::string>& problems) {
  const fs::path path = findFile(directory, table, ".DBF");
  const std::string name = path.filename().string();
  // Looked for before the table is opened, so it is reported even when the opening fails.
  if (fs::exists(packJournalPath(path))) {
    problems.push_back(name +
                       ": a pack was cut off; opening the table in FOLIAN, or "
                       "'folian-admin reindex', finishes or clears it");
  }
  try {
    // A table with a tail from a cut-off write still opens here, so the tail can be reported and
    // the records before it checked.
    DbfFile dbf = DbfFile::open(openFile(path, OpenMode::kRead, true), /*allowCutOff=*/true);
    const DbfLayout& layout = dbf.layout();
    if (layout.partialBytes != 0 || layout.uncommittedRecords != 0) {
      problems.push_back(name + ": " + std::to_string(layout.uncommittedRecords) + " whole and " +
                         std::to_string(layout.partialBytes) +
                         " stray bytes of records after the last committed record " +
                         std::to_string(layout.count) +
                         " (a write was cut off); run 'folian-admin repair' to remove them");
    }
    if (catalog != nullptr) {
      checkCatalogLayout(dbf, *catalog);
    } else {
      checkUsageLayout(dbf);
    }
    RecordCache records(dbf);
    std::size_t bad = 0;
    // `bad` goes up only when both flag tests fail, and the lines stop after ten, so a badly
    // damaged table does not flood the list.
    records.scan([&](std::uint32_t record, const char* bytes) {
      if (bytes[0] != dbf::kLive && bytes[0] != dbf::kDeleted && ++bad <= 10) {
        problems.push_back(name + ": record " + std::to_string(record) + " has flag byte " +
                           hexByte(static_cast<unsigned char>(bytes[0])) +
                           " (20h or 2Ah expected)");
      }
      return true;
    });
    if (catalog == nullptr) return;
    // Reached only when the table itself could be read, as the indexes are compared with its
    // records.
    for (const IndexSpec& index : indexesOf(*catalog)) checkIndex(directory, index, dbf, problems);
  } catch (const DataError& error) {
    problems.push_back(describe(error));
  }
}

}  // namespace

void initCatalogs(const fs::path& directory, bool sample) {
  // The order matters below: paths[0] is the usage table, then each catalog gives its table
  // followed by its two indexes, so the first catalog has 1 to 3 and the second 4 to 6.
  std::vector<fs::path> paths = {findFile(directory, kUsageTable, ".DBF")};
  for (const Catalog& catalog : catalogs()) {
    paths.push_back(findFile(directory, catalog.table, ".DBF"));
    for (const IndexSpec& index : indexesOf(catalog)) {
      paths.push_back(findFile(directory, index.name, ".NTX"));
    }
  }
  // All the names are gathered before refusing, so one message lists every file in the way.
  std::string existing;
  for (const fs::path& path : paths) {
    if (fs::exists(path)) existing += (existing.empty() ? "" : ", ") + path.filename().string();
  }
  if (!existing.empty()) {
    throw DataError(Kind::kInvalidArgument, directory,
                    "already holds " + existing + "; nothing was created");
  }
  // A folder that is already there is not an error.
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    throw DataError(Kind::kIOError, directory, "cannot create the folder: " + error.message());
  }

  // Holds only files this call has made, each added once its opening succeeded, so the clean-up
  // below cannot remove anything else.
  std::vector<fs::path> created;
  auto create = [&](const fs::path& path) {
    auto file = openFile(path, OpenMode::kCreate, true);
    created.push_back(path);
    return file;
  };
  try {
    const Date date = today();
    DbfFile usage = DbfFile::create(create(paths[0]), specs(usageLayout()), date);
    // One usage row per catalog, COMPUTER first, dates empty until a catalog is used.
    for (const Catalog* catalog : {&computerCatalog(), &regularCatalog()}) {
      usage.append(makeRecord(usage, {{kUsageCatalog, catalog->usageKey}}));
    }
    usage.file().sync();
    std::size_t next = 1;
    for (const Catalog& catalog : catalogs()) {
      DbfFile table = DbfFile::create(create(paths[next++]), specs(recordLayout(catalog)), date);
      if (sample) {
        for (const SampleRecord& r : sampleRecords(catalog)) {
          table.append(makeRecord(table, {{kTitle, r.title},
                                          {kAuthor, r.author},
                                          {kType, r.type},
                                          {kDesc, r.desc},
                                          {kLoc, r.loc},
                                          {kCom, r.com}}));
        }
      }
      // The records are flushed before the indexes that point to them are built.
      table.file().sync();
      for (const IndexSpec& index : indexesOf(catalog)) {
        auto file = create(paths[next++]);
        buildIndexFile(*file, table, *table.findField(index.field));
        file->sync();
      }
    }
    // Comes last, when the contents of all the files have been flushed, to make their names
    // durable too.
    syncDirectory(directory);
  } catch (...) {
    // The files opened in the try block are closed by now. A removal that fails only sets `error`,
    // so the others are still tried and the first exception is the one passed on. The folder
    // itself stays.
    for (const fs::path& path : created) fs::remove(path, error);
    throw;
  }
}

std::vector<std::string> checkCatalogs(const fs::path& directory) {
  std::vector<std::string> problems;
  checkTable(directory, kUsageTable, nullptr, problems);
  for (const Catalog& catalog : catalogs())
    checkTable(directory, catalog.table, &catalog, problems);
  return problems;
}

// Stops at the first failure with an exception; indexes rebuilt before it stay rebuilt.
std::vector<std::string> reindexCatalogs(const fs::path& directory) {
  std::vector<std::string> done;
  TableFiles files(directory);
  for (const Catalog& catalog : catalogs()) {
    // The empty list names no index to open with the table, so a damaged one cannot prevent its
    // own rebuilding.
    OpenTable table = files.open(catalog.table, {});
    // Must precede the rebuild, which uses the fields found by name without testing for null.
    checkCatalogLayout(table.dbf, catalog);
    for (const IndexSpec& index : indexesOf(catalog)) {
      const fs::path path = findFile(directory, index.name, ".NTX");
      rebuildIndexFile(files, table.dbf, *table.dbf.findField(index.field), path);
      done.push_back(path.filename().string() + ": rebuilt from " +
                     table.dbf.file().path().filename().string() + " (" +
                     std::to_string(table.dbf.recordCount()) + " keys on " +
                     std::string(index.field) + ")");
    }
  }
  return done;
}

std::vector<std::string> repairTables(const fs::path& directory) {
  std::vector<std::string> done;
  std::vector<std::string_view> tables = {kUsageTable};
  for (const Catalog& catalog : catalogs()) tables.push_back(catalog.table);
  for (std::string_view table : tables) {
    const fs::path path = findFile(directory, table, ".DBF");
    std::unique_ptr<File> file = openFile(path, OpenMode::kReadWrite, true);
    // Decodes the header straight from the file, because the tail to be removed is still there.
    const DbfLayout layout = decodeDbfLayout(*file);
    // A table with nothing after its last committed record is not written at all.
    if (layout.partialBytes == 0 && layout.uncommittedRecords == 0) continue;
    const std::uint64_t end = layout.endOfRecords();
    const char mark = static_cast<char>(dbf::kEndOfFile);
    // Cut first, then mark: with records ending at byte 1000 in a file of 1130, the file shrinks
    // to 1000 and the mark makes it 1001. The message gives 130, from the size read before the
    // cut.
    file->truncate(end);
    file->writeAt(end, &mark, 1);
    file->sync();
    done.push_back(path.filename().string() + ": removed " + std::to_string(layout.fileSize - end) +
                   " bytes after record " + std::to_string(layout.count) +
                   " that no committed write had counted");
  }
  return done;
}

}  // namespace folian::data
