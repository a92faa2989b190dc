/*
 * Settles a restore from its journal: each rename listed there is carried out when the journal was
 * committed, and its temporary file is removed when it was not.
 */
#include "data/folder_restore.h"

#include "data/error.h"

namespace folian::data {

namespace fs = std::filesystem;

fs::path restoreJournalPath(const fs::path& folder) {
  return folder / "folian-restore.journal";
}

Settled settleInterruptedRestore(Env& env, const fs::path& folder) {
  const fs::path journal = restoreJournalPath(folder);
  if (!fileExists(env, journal)) return {};
  std::unique_ptr<File> held;
  try {
    held = env.openFile(journal, OpenMode::kReadWrite, true);
  } catch (const DataError& error) {
    // Only a held lock gets the clearer message; other failures pass through unchanged.
    if (error.kind() != DataError::Kind::kLocked) throw;
    throw DataError(DataError::Kind::kLocked, journal, "a restore of the folder is under way");
  }
  // `held` keeps the journal locked until the settling returns or throws.
  return finishRestore(env, folder);
}

Settled finishRestore(Env& env, const fs::path& folder) {
  return settleRenameJournal(
      env, restoreJournalPath(folder), kRestoreSuffix,
      [&](const Rename& rename, bool committed) {
        if (committed) {
          renameInto(env, rename.temporary, rename.final);
        } else {
          removeQuietly(env, rename.temporary);
        }
      },
      Removals::kMade);
}

}  // namespace folian::data
