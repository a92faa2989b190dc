#include "data/table_reading.h"

#include <memory>

#include "data/error.h"
#include "data/table_files.h"
#include "data/table_lock.h"
#include "data/write_journal.h"

namespace folian::data {

namespace {

// A table opened and read-locked this many times running, each time found renamed over by the
// time its lock was had, is given up on (a lock on a file no longer at its name guards nothing).
constexpr int kOpenTries = 8;

// True when `file` is still the file `path` names.
bool stillNamed(Env& env, const File& file, const std::filesystem::path& path) {
  const std::optional<FileIdentity> named = identityOf(env, path);
  return named && named->sameFile(file.identity());
}

// The table at `path` opened with `mode` and locked by `lock` (which waits), on the file the
// name names once the lock is had: a pack renames new files into place under its writer's lock.
template <typename Lock>
std::unique_ptr<File> openLocked(Env& env, const std::filesystem::path& path, OpenMode mode,
                                 Lock&& lock) {
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<File> file = env.openFile(path, mode, false);
    lock(*file);
    if (stillNamed(env, *file, path)) return file;
    if (attempt == kOpenTries) {
      throw DataError(DataError::Kind::kLocked, path,
                      "keeps being replaced by another program (FOLIAN or folian-admin)");
    }
  }
}

// Takes back, under the writer's lock, the write a killed writer left in the table's journal
// (unless another reader did meanwhile), then keeps the table locked for reading.
DbfFile takeBackAndRead(Env& env, const std::filesystem::path& tablePath, bool& tookBack) {
  if (!env.mayWrite(tablePath)) {
    throw DataError(DataError::Kind::kIOError, tablePath,
                    "a write to the table was cut off, and it cannot be taken back while the "
                    "table may not be written here (" +
                        writeJournalPath(tablePath).filename().string() + " holds it)");
  }
  std::optional<WriteLock> writing;
  std::unique_ptr<File> file =
      openLocked(env, tablePath, OpenMode::kReadWrite, [&](File& f) { writing.emplace(env, f); });
  DbfFile dbf = DbfFile::open(std::move(file));
  tookBack = takeBackInterruptedWrite(TableFiles(tablePath.parent_path(), env), dbf);
  writing->keepForReading();
  return dbf;
}

}  // namespace

DbfFile openTableForReading(Env& env, const std::filesystem::path& tablePath, bool* tookBack) {
  std::unique_ptr<File> file =
      openLocked(env, tablePath, OpenMode::kRead, [&](File& f) { lockForReading(env, f); });
  bool took = false;
  if (tookBack != nullptr) *tookBack = false;
  // Holding the reader's lock, no write is under way: a journal that holds one is a writer's
  // that was killed.
  if (!interruptedWritePending(env, tablePath)) return DbfFile::open(std::move(file));
  file.reset();
  DbfFile dbf = takeBackAndRead(env, tablePath, took);
  if (tookBack != nullptr) *tookBack = took;
  return dbf;
}

}  // namespace folian::data
