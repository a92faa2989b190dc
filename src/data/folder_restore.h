#pragma once

// A restore of a folder's files from a backup, all or none (folian-admin restore): each restored
// file is written in full beside the file it replaces as NAME.restore-new and renamed into place
// under the rename journal folian-restore.journal (rename_journal.h), which also names the files
// the restored folder does not hold, removed once the journal is committed. A restore cut off
// before its commit is taken back (the temporaries removed: the folder holds its old files), one
// cut off after it is finished (every rename and removal made), by the next open of any table
// of the folder, before that table is read.
//
// While it runs, the restore holds the journal open under its lock: a journal whose lock can be
// had is one a crash left.

#include <filesystem>
#include <memory>
#include <string_view>

#include "data/env.h"
#include "data/file.h"
#include "data/rename_journal.h"

namespace folian::data {

inline constexpr std::string_view kRestoreSuffix = ".restore-new";

std::filesystem::path restoreJournalPath(const std::filesystem::path& folder);

// Settles the restore of `folder` that a crash cut off, when there is one (see above). Throws
// DataError: kLocked, naming the journal, while the restore that wrote it still runs.
Settled settleInterruptedRestore(Env& env, const std::filesystem::path& folder);

// The same for the restore that holds the journal itself: finishes it once committed, or takes
// it back. Throws DataError.
Settled finishRestore(Env& env, const std::filesystem::path& folder);

}  // namespace folian::data
