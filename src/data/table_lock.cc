#include "data/table_lock.h"

#include "data/error.h"
#include "data/lock_layout.h"

namespace folian::data {

static_assert(lock::kWriteByte == lock::kPendingByte + 1, "a writer takes both bytes as one run");

bool waitForLock(Env& env, File& file, std::uint64_t offset, LockKind kind,
                 std::chrono::milliseconds wait) {
  for (std::chrono::milliseconds waited{0};; waited += lock::kRetryPause) {
    if (file.tryLock(offset, kind)) return true;
    if (waited >= wait) return false;
    env.pause(lock::kRetryPause);
  }
}

WriteLock::WriteLock(Env& env, File& table) : table_(&table) {
  // With no reader there, pending and write together, in one call; the same locks as one by
  // one below, whose first would have been had at once.
  if (table.tryLockRun(lock::kPendingByte, 2, LockKind::kExclusive).value_or(false)) return;
  // Pending first: readers that come meanwhile wait, the ones reading now finish.
  if (!waitForLock(env, table, lock::kPendingByte, LockKind::kExclusive, lock::kWriterWait) ||
      !waitForLock(env, table, lock::kWriteByte, LockKind::kExclusive, lock::kWriterWait)) {
    table.unlock(lock::kPendingByte);
    throw DataError(DataError::Kind::kLocked, table.path(),
                    "is being read by another program (folian-admin); nothing was written");
  }
}

void WriteLock::release() noexcept {
  if (table_ == nullptr) return;
  table_->unlockRun(lock::kPendingByte, 2);
  table_ = nullptr;
}

void WriteLock::keepForReading() {
  if (table_ == nullptr) return;
  // An exclusive lock made shared is never refused.
  table_->tryLock(lock::kWriteByte, LockKind::kShared);
  table_->unlock(lock::kPendingByte);
  table_ = nullptr;
}

bool heldForWriting(Env& env, const std::filesystem::path& path) {
  try {
    // The holder lock shared, as a program that only reads would hold it.
    env.openFile(path, OpenMode::kRead, true);
    return false;
  } catch (const DataError& error) {
    return error.kind() == DataError::Kind::kLocked;
  }
}

void lockForReading(Env& env, File& table) {
  // Another reader of this program (another thread) reads the table now: a writer that waits
  // waits for that reader too, so this one does not wait behind the writer, which would wait for
  // ever.
  if (table.sharedByThisProgram(lock::kWriteByte) &&
      table.tryLock(lock::kWriteByte, LockKind::kShared)) {
    return;
  }
  const bool pending =
      waitForLock(env, table, lock::kPendingByte, LockKind::kShared, lock::kReaderWait);
  if (!pending ||
      !waitForLock(env, table, lock::kWriteByte, LockKind::kShared, lock::kReaderWait)) {
    table.unlock(lock::kPendingByte);
    throw DataError(DataError::Kind::kLocked, table.path(),
                    "is being written by another program (FOLIAN or folian-admin)");
  }
  table.unlock(lock::kPendingByte);
}

}  // namespace folian::data
