// folian-admin restore: a backup's files into a catalog folder, all or none.
#include "admin/restore.h"

#include <algorithm>
#include <map>

#include "admin/admin_files.h"
#include "admin/archive.h"
#include "admin/backup.h"
#include "admin/sha256.h"
#include "catalog/catalog_files.h"
#include "data/ascii.h"
#include "data/error.h"
#include "data/folder_restore.h"
#include "data/rename_journal.h"

namespace folian::admin {

namespace fs = std::filesystem;
using data::DataError;

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Refuses a backup whose files are not all a catalog folder's, each once in any case.
void requireCatalogFiles(const Manifest& manifest, const fs::path& archive) {
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    const std::string& name = manifest[i].name;
    std::string what;
    if (!catalog::isCatalogFolderFile(name)) what = name + " is not a file of a catalog folder";
    for (std::size_t j = 0; j < i && what.empty(); ++j) {
      if (data::sameIgnoringCase(manifest[j].name, name)) what = "it holds " + name + " twice";
    }
    if (!what.empty()) {
      throw DataError(DataError::Kind::kCorruption, archive,
                      "not a backup of a catalog folder: " + what, DataError::Remedy::kNone);
    }
  }
}

// Where the restored file `name` goes: onto the file of that name in any case that the folder
// has, else under its own name.
fs::path finalPath(const fs::path& directory, const std::vector<fs::path>& existing,
                   const std::string& name) {
  for (const fs::path& path : existing) {
    if (data::sameIgnoringCase(path.filename().string(), name)) return path;
  }
  return directory / name;
}

// The archive's files written into their temporaries, each checked again against the manifest
// (the archive may have changed since it was checked), made durable and kept open (locked).
std::vector<std::unique_ptr<data::File>> writeTemporaries(
    data::Env& env, const data::File& in, const Manifest& manifest,
    const std::vector<data::Rename>& renames) {
  std::vector<std::unique_ptr<data::File>> written;
  ArchiveReader reader(in);
  std::string buffer(kBlock, '\0');
  Sha256 digest;
  for (ArchiveEntry entry; reader.next(entry);) {
    const auto listed =
        std::find_if(manifest.begin(), manifest.end(),
                     [&](const ArchivedFile& file) { return file.name == entry.name; });
    if (listed == manifest.end()) continue;  // the manifest itself
    const data::Rename& rename = renames[static_cast<std::size_t>(listed - manifest.begin())];
    std::unique_ptr<data::File> out = env.openFile(rename.temporary, data::OpenMode::kCreate, true);
    std::uint64_t at = 0;
    for (std::size_t got; (got = reader.read(buffer.data(), buffer.size())) > 0; at += got) {
      digest.add(buffer.data(), got);
      out->writeAt(at, buffer.data(), got);
    }
    if (at != listed->size || digest.hex() != listed->sha256) {
      throw DataError(DataError::Kind::kCorruption, in.path(),
                      listed->name + " changed in the archive while it was restored",
                      DataError::Remedy::kNone);
    }
    out->sync();
    written.push_back(std::move(out));
  }
  if (written.size() != manifest.size()) {
    throw DataError(DataError::Kind::kCorruption, in.path(),
                    "files went missing from the archive while it was restored",
                    DataError::Remedy::kNone);
  }
  return written;
}

// The backup to restore; a missing one is not a catalog's fault.
std::unique_ptr<data::File> openArchive(data::Env& env, const fs::path& archive) {
  try {
    return env.openFile(archive, data::OpenMode::kRead, false);
  } catch (const DataError& error) {
    throw DataError(error.kind(), error.file(), error.detail(), DataError::Remedy::kNone);
  }
}

}  // namespace

std::string replacedFileName(std::string_view stamp) {
  return "folian-replaced-" + std::string(stamp) + ".tar.gz";
}

RestoreOutcome restoreCatalog(const fs::path& archive, const fs::path& directory,
                              const RestoreOptions& options, data::Env& env) {
  RestoreOutcome outcome;
  const std::unique_ptr<data::File> in = openArchive(env, archive);
  outcome.manifest = verifyBackupArchive(*in);
  requireCatalogFiles(outcome.manifest, archive);

  std::error_code error;
  env.makeFolder(directory, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, directory,
                    "cannot create the folder: " + error.message());
  }
  data::settleInterruptedRestore(env, directory);
  const std::vector<fs::path> existing = catalogFolderFiles(env, directory);
  {
    std::vector<OpenedFile> held;
    for (const fs::path& path : existing) {
      held.push_back({path.filename().string(), lockForWriting(env, path)});
    }
    if (!held.empty()) {
      outcome.replacedArchive = archive.parent_path() / replacedFileName(options.stamp);
      writeBackupFile(env, outcome.replacedArchive, sourcesOf(held), options.mtime);
    }

    std::vector<data::Rename> renames;
    for (const ArchivedFile& file : outcome.manifest) {
      const fs::path final = finalPath(directory, existing, file.name);
      renames.push_back(
          {final.parent_path() / (final.filename().string() + std::string(data::kRestoreSuffix)),
           final});
    }
    std::vector<fs::path> removals;
    for (const fs::path& path : existing) {
      if (std::none_of(renames.begin(), renames.end(),
                       [&](const data::Rename& r) { return r.final == path; })) {
        removals.push_back(path);
      }
    }
    const fs::path journalPath = data::restoreJournalPath(directory);
    std::unique_ptr<data::File> journalHeld;
    std::vector<std::unique_ptr<data::File>> written;
    try {
      data::RenameJournal journal(env, journalPath, renames, removals);
      // Held while the restore runs: a journal no one holds is one a crash left.
      journalHeld = env.openFile(journalPath, data::OpenMode::kRead, true);
      written = writeTemporaries(env, *in, outcome.manifest, renames);
      env.syncFolder(directory);
      journal.commit();
    } catch (...) {
      written.clear();
      data::abandonRenames(env, journalPath, renames);
      throw;
    }
    // Committed: the renames and removals are made here, or else by the next open.
    try {
      data::finishRestore(env, directory);
    } catch (const DataError& failure) {
      throw DataError(failure.kind(), failure.file(),
                      failure.detail() +
                          "; the restore is committed, and the next open of the catalog "
                          "finishes it",
                      failure.remedy());
    }
  }
  outcome.problems = checkCatalogs(directory, env);
  return outcome;
}

}  // namespace folian::admin
