#include "data/table_reading.h"

#include <chrono>
#include <memory>
#include <optional>

#include "data/error.h"
#include "data/lock_layout.h"
#include "data/table_files.h"
#include "data/table_lock.h"
#include "data/write_journal.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;

// A table opened and read-locked this many times running, each time found renamed over by the
// time its lock was had, is given up on (a lock on a file no longer at its name guards nothing).
constexpr int kOpenTries = 8;

// True when `file` is still the file `path` names.
bool stillNamed(Env& env, const File& file, const fs::path& path) {
  const std::optional<FileIdentity> named = identityOf(env, path);
  return named && named->sameFile(file.identity());
}

// The table at `path` opened for reading under the reader's lock (which waits), on the file the
// name names once the lock is had: a pack renames new files into place under its writer's lock.
std::unique_ptr<File> openReadLocked(Env& env, const fs::path& path) {
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<File> file = env.openFile(path, OpenMode::kRead, false);
    lockForReading(env, *file);
    if (stillNamed(env, *file, path)) return file;
    if (attempt == kOpenTries) {
      throw DataError(DataError::Kind::kLocked, path,
                      "keeps being replaced by another program (FOLIAN or folian-admin)");
    }
  }
}

// Completes the journal a writer that is gone left beside the table at `tablePath` (unless
// another reader did meanwhile), under the table's holder lock and the writer's lock, then
// keeps the table locked for reading. Nothing when a writer holds the table by then: it
// completes the journal itself as it opens the table.
std::unique_ptr<File> completeJournal(Env& env, const fs::path& tablePath,
                                      JournalCompletion& completed) {
  if (!env.mayWrite(tablePath)) {
    if (journalledSteps(env, tablePath) == 0) return openReadLocked(env, tablePath);
    throw DataError(DataError::Kind::kIOError, tablePath,
                    "writes a crash cut off are kept in " +
                        writeJournalPath(tablePath).filename().string() +
                        ", and cannot be completed while the table may not be written here");
  }
  std::unique_ptr<File> file;
  try {
    file = env.openFile(tablePath, OpenMode::kReadWrite, true);
  } catch (const DataError& error) {
    if (error.kind() == DataError::Kind::kLocked) return nullptr;
    throw;
  }
  WriteLock writing(env, *file);
  completed = completeWriteJournal(TableFiles(tablePath.parent_path(), env), *file);
  writing.keepForReading();
  // Read beside whoever holds the table next, as every reader does.
  file->unlock(lock::kHolderByte);
  return file;
}

}  // namespace

DbfFile openTableForReading(Env& env, const fs::path& tablePath, JournalCompletion* completed) {
  return DbfFile::open(openTableFileForReading(env, tablePath, completed));
}

std::unique_ptr<File> openTableFileForReading(Env& env, const fs::path& tablePath,
                                              JournalCompletion* completed) {
  const fs::path journal = writeJournalPath(tablePath);
  JournalCompletion done;
  for (std::chrono::milliseconds waited{0};; waited += lock::kRetryPause) {
    std::unique_ptr<File> file = openReadLocked(env, tablePath);
    // Holding the reader's lock, no write step is under way.
    if (!fileExists(env, journal)) return file;
    if (!heldForWriting(env, tablePath)) {
      file.reset();
      file = completeJournal(env, tablePath, done);
      if (completed != nullptr) *completed = done;
      if (file) return file;
    } else if (journalInPlace(env, journal)) {
      return file;
    }
    file.reset();
    if (waited >= lock::kReaderWait) {
      throw DataError(DataError::Kind::kLocked, tablePath,
                      "is being written by another program (FOLIAN or folian-admin)");
    }
    env.pause(lock::kRetryPause);
  }
}

}  // namespace folian::data
