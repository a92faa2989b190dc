// folian-admin init: the seven files of a catalog, empty or with the sample collection, made
// all at once under a rename journal.
#include "admin/init.h"

#include <array>
#include <functional>

#include "admin/admin_files.h"
#include "catalog/catalog.h"
#include "catalog/catalog_check.h"
#include "catalog/catalog_files.h"
#include "catalog/sample_catalog.h"
#include "data/dbf.h"
#include "data/error.h"
#include "data/rename_journal.h"
#include "data/table_pack.h"

namespace folian::admin {

namespace {

using Kind = data::DataError::Kind;
namespace fs = std::filesystem;

// initCatalogs adds this to each final name, and settleInterruptedInit hands it to the journal
// code, so both must go on using the same string.
constexpr std::string_view kInitSuffix = ".init-new";

template <std::size_t N>
std::vector<data::DbfFieldSpec> fieldsOf(const std::array<catalog::FieldLayout, N>& layout) {
  std::vector<data::DbfFieldSpec> out;
  for (const catalog::FieldLayout& field : layout)
    out.push_back({field.name, field.type, field.width});
  return out;
}

// A live record of `dbf` with `values` in the named fields and every other field blank.
std::string makeRecord(
    const data::DbfFile& dbf,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // Each name must be a field of `dbf`, since the pointer findField gives is used as it comes. A
  // shorter value keeps the blanks behind it and a longer one is cut: in a field of width 10,
  // COMPUTER fills 8 bytes and leaves 2 blank.
  std::string record = dbf.blankRecord();
  for (const auto& [name, value] : values) {
    const data::DbfField* field = dbf.findField(name);
    const auto width = static_cast<std::size_t>(field->length);
    record.replace(field->offset, std::min(width, value.size()), value.substr(0, width));
  }
  return record;
}

// Finishes (committed) or clears (not committed) what a cut-off init left. Returns true when it
// finished one.
bool settleInterruptedInit(data::Env& env, const fs::path& directory) {
  const auto settle = [&](const data::Rename& rename, bool committed) {
    if (committed) {
      lockForWriting(env, rename.temporary);
      data::renameInto(env, rename.temporary, rename.final);
      return;
    }
    std::error_code error;
    env.remove(rename.temporary, error);
    if (error) {
      throw data::DataError(Kind::kIOError, rename.temporary, "cannot remove: " + error.message());
    }
  };
  return data::settleRenameJournal(env, catalog::initJournalPath(directory), kInitSuffix, settle)
      .committed;
}

// `temporaries` must be in the order the files are made here: the usage table, then for each
// catalog its table followed by its indexes. With two catalogs of two indexes each that is 1 + 2 *
// (1 + 2) = 7 paths. If the order of catalogPaths changes, this must change with it, or contents
// land under the wrong names.
void writeCatalogFiles(data::Env& env, const std::vector<fs::path>& temporaries, bool sample,
                       const std::function<std::unique_ptr<data::File>(const fs::path&)>& create) {
  // Read once, so the tables agree on their date even when the run crosses midnight.
  const data::Date date = env.today();
  data::DbfFile usage =
      data::DbfFile::create(create(temporaries[0]), fieldsOf(catalog::usageLayout()), date);
  // One usage row per catalog, COMPUTER first, dates empty until a catalog is used.
  for (const catalog::Catalog* catalog :
       {&catalog::computerCatalog(), &catalog::regularCatalog()}) {
    usage.append(makeRecord(usage, {{catalog::kUsageCatalog, catalog->usageKey}}));
  }
  usage.file().sync();
  std::size_t next = 1;
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    data::DbfFile table = data::DbfFile::create(create(temporaries[next++]),
                                                fieldsOf(catalog::recordLayout(catalog)), date);
    if (sample) {
      for (const catalog::SampleRecord& r : catalog::sampleRecords(catalog)) {
        table.append(makeRecord(table, {{catalog::kTitle, r.title},
                                        {catalog::kAuthor, r.author},
                                        {catalog::kType, r.type},
                                        {catalog::kDesc, r.desc},
                                        {catalog::kLoc, r.loc},
                                        {catalog::kCom, r.com}}));
      }
    }
    table.file().sync();
    // The indexes are built from the table's records, so this has to follow the last append;
    // without the sample they are built over an empty table.
    for (const catalog::IndexSpec& index : catalog::indexesOf(catalog)) {
      auto file = create(temporaries[next++]);
      data::buildIndexFile(*file, table, *table.findField(index.field), env);
      file->sync();
    }
  }
}

}  // namespace

std::string initCatalogs(const fs::path& directory, bool sample, data::Env& env) {
  std::error_code error;
  env.makeFolder(directory, error);
  if (error) {
    throw data::DataError(Kind::kIOError, directory,
                          "cannot create the folder: " + error.message());
  }
  // This must come before the search for existing files: an init just finished has put them there,
  // and they would be refused. The run ends here, so `sample` has no effect on what the earlier
  // init had written. An uncommitted init is cleared instead, and creation goes on.
  if (settleInterruptedInit(env, directory)) {
    return "finished creating the catalog files in " + directory.string() +
           " that an earlier init left half done";
  }
  const std::vector<fs::path> paths = catalog::catalogPaths(env, directory);
  std::string existing;
  for (const fs::path& path : paths) {
    if (data::fileExists(env, path))
      existing += (existing.empty() ? "" : ", ") + path.filename().string();
  }
  if (!existing.empty()) {
    throw data::DataError(Kind::kInvalidArgument, directory,
                          "already holds " + existing + "; nothing was created");
  }

  std::vector<data::Rename> renames;
  std::vector<fs::path> temporaries;
  for (const fs::path& path : paths) {
    // The temporary stands in the folder of its final name, so the rename stays within one folder:
    // UTILITY.DBF is first written as UTILITY.DBF.init-new.
    renames.push_back(
        {path.parent_path() / (path.filename().string() + std::string(kInitSuffix)), path});
    temporaries.push_back(renames.back().temporary);
  }
  const fs::path journalPath = catalog::initJournalPath(directory);
  std::vector<std::unique_ptr<data::File>> held;  // the temporaries, locked until renamed
  try {
    // The journal names the temporaries before they exist, so a cut-off init can be cleared.
    data::RenameJournal journal(env, journalPath, renames);
    writeCatalogFiles(env, temporaries, sample, [&](const fs::path& path) {
      // The writer gets this handle and closes it when done; the second one, in `held`, stays open
      // beyond that.
      auto file = env.openFile(path, data::OpenMode::kCreate, true);
      held.push_back(env.openFile(path, data::OpenMode::kRead, false));
      return file;
    });
    // The folder entries of the temporaries must be durable before the commit, because after it
    // the next run renames them instead of removing them.
    env.syncFolder(directory);
    journal.commit();
  } catch (...) {
    held.clear();
    data::abandonRenames(env, journalPath, renames);
    throw;
  }
  // Committed: from here on a cut-off run is finished by the next.
  settleInterruptedInit(env, directory);
  return "created the catalog files in " + directory.string() +
         (sample ? " with the sample collection" : "");
}

}  // namespace folian::admin
