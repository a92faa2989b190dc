#include "catalog/trash.h"

#include "catalog/catalog_check.h"
#include "data/error.h"
#include "data/rename_journal.h"
#include "text/blanks.h"

namespace folian::catalog {

namespace fs = std::filesystem;
using data::DataError;

namespace {

// Where a new trash table is written before it is renamed into place.
fs::path creationTemporary(const fs::path& path) {
  return path.parent_path() / (path.filename().string() + ".trash-new");
}

void createTrash(data::Env& env, const fs::path& path,
                 const std::vector<data::DbfFieldSpec>& fields) {
  const fs::path temporary = creationTemporary(path);
  // What an earlier creation cut off left.
  data::removeQuietly(env, temporary);
  try {
    data::DbfFile dbf = data::DbfFile::create(
        env.openFile(temporary, data::OpenMode::kCreate, true), fields, env.today());
    dbf.file().sync();
    data::renameInto(env, temporary, path);
  } catch (...) {
    data::removeQuietly(env, temporary);
    throw;
  }
  env.syncFolder(path.parent_path());
}

}  // namespace

std::string trashTableOf(const Catalog& catalog) {
  return std::string(catalog.table.substr(0, 1)) + "TRASH";
}

std::vector<data::DbfFieldSpec> trashFields(const std::vector<data::DbfFieldSpec>& recordFields) {
  std::vector<data::DbfFieldSpec> fields = recordFields;
  fields.push_back({kHappened, 'C', static_cast<int>(kDeletedEntry.size())});
  fields.push_back({kOnDate, 'D', 8});
  fields.push_back({kAtTime, 'C', 8});
  return fields;
}

void openTrash(data::Table& trash, const data::Table& records, const Catalog& catalog) {
  if (records.readOnly()) {
    // Its record could not be changed, so nothing goes into the trash either.
    throw DataError(DataError::Kind::kIOError, records.path(),
                    "the table is open for reading only (this program may not write it or its "
                    "indexes); nothing was changed");
  }
  const std::string name = trashTableOf(catalog);
  data::Env& env = records.env();
  const fs::path path = data::findFile(env, records.directory(), name, ".DBF");
  if (!data::fileExists(env, path)) {
    std::vector<data::DbfFieldSpec> fields;
    for (std::string_view field : kRecordFields) {
      fields.push_back({field, 'C', records.fieldWidth(field)});
    }
    createTrash(env, path, trashFields(fields));
  }
  trash.open(name);
  checkTrashLayout(trash);
}

void appendTrashEntry(data::Table& trash, const data::Table& records, std::string_view happened,
                      const TrashStamp& stamp) {
  std::vector<data::Table::FieldValue> entry;
  for (std::string_view field : kRecordFields) {
    // Byte for byte where the trash's field is as wide; only blanks may be cut.
    std::string_view value = records.fieldView(field);
    const auto width = static_cast<std::size_t>(trash.fieldWidth(field));
    if (value.size() > width) value = text::withoutTrailingBlanks(value);
    if (value.size() > width) {
      throw DataError(DataError::Kind::kUnsupported, trash.path(),
                      "field " + std::string(field) + " is " +
                          std::to_string(trash.fieldWidth(field)) +
                          " characters wide, too narrow for the record's " +
                          std::to_string(value.size()) + " characters");
    }
    entry.push_back({field, value});
  }
  const std::string date = data::toStoredDate(stamp.date);
  entry.push_back({kHappened, happened});
  entry.push_back({kOnDate, date});
  entry.push_back({kAtTime, stamp.time});
  trash.appendRecord(entry);
}

void deleteIntoTrash(data::Table& records, data::Table& trash, const TrashStamp& stamp) {
  data::WriteStep step({&records, &trash});
  appendTrashEntry(trash, records, kDeletedEntry, stamp);
  records.deleteRecord();
  step.commit();
}

namespace {

// After the pack that was to remove the record of trash entry `entry` failed with `failure`
// and took the deletion mark back: the entry taken back too. Throws `failure`, or the same
// saying the copy stays in the trash where taking it back failed.
void takeBackEntry(data::Table& trash, std::uint32_t entry, const DataError& failure) {
  try {
    if (trash.goRecord(entry)) trash.deleteRecord();
  } catch (const DataError&) {
    throw DataError(
        failure.kind(), failure.file(),
        failure.detail() + "; its copy stays in " + trash.path().filename().string() + " too",
        failure.remedy());
  }
}

}  // namespace

void deleteIntoTrashAndPack(data::Table& records, data::Table& trash, const TrashStamp& stamp) {
  deleteIntoTrash(records, trash, stamp);
  const std::uint32_t entry = trash.recordNumber();
  try {
    records.pack();
  } catch (const data::PackCommittedError&) {
    throw;
  } catch (const DataError& failure) {
    takeBackEntry(trash, entry, failure);
    throw;
  }
}

void deleteIntoTrashAndPackInBackground(data::Table& records, std::unique_ptr<data::Table> trash,
                                        const TrashStamp& stamp) {
  deleteIntoTrash(records, *trash, stamp);
  const std::uint32_t entry = trash->recordNumber();
  // The trash goes with the pack's thread, which alone uses it from here on.
  std::shared_ptr<data::Table> kept(std::move(trash));
  records.packInBackground(
      [kept, entry](const DataError& failure) { takeBackEntry(*kept, entry, failure); });
}

void changeIntoTrash(data::Table& records, data::Table& trash, std::string_view field,
                     std::string_view value, const TrashStamp& stamp) {
  data::WriteStep step({&records, &trash});
  appendTrashEntry(trash, records, kChangedEntry, stamp);
  records.replace(field, value);
  step.commit();
}

}  // namespace folian::catalog
