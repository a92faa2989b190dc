#pragma once

// The writer's and the reader's locks of a table (lock_layout.h), each waited for as long as the
// layout says, so that readers see a table and its indexes only as they stand between writes.

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "data/env.h"
#include "data/file.h"

namespace folian::data {

// Tries a lock of `kind` on the byte at `offset` of `file` until it is had or `wait` has gone
// by; false then.
bool waitForLock(Env& env, File& file, std::uint64_t offset, LockKind kind,
                 std::chrono::milliseconds wait);

// The writer's lock of the table open on `table`, from its construction to its destruction (or
// release()): the pending byte, then the write byte, exclusive. Throws DataError (kLocked,
// naming the table: "is being read by another program") when readers keep it more than
// lock::kWriterWait.
class WriteLock {
 public:
  WriteLock(Env& env, File& table);
  ~WriteLock() { release(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // Lets go of the lock before the end of the scope (once the table's File is to go).
  void release() noexcept;
  // Keeps the table locked as a reader holds it (the write byte shared) until its File goes:
  // for a reader that had to put right what a writer cut off.
  void keepForReading();

 private:
  File* table_;
};

// True when another program holds the file at `path` for writing (its holder lock exclusive,
// lock_layout.h): FOLIAN, or a command of folian-admin that writes. Never for a file this
// program holds (its opens of a file share their locks).
bool heldForWriting(Env& env, const std::filesystem::path& path);

// Takes the reader's lock of the table open on `table`, held until its File goes: waits for a
// write under way to end, then holds the write byte shared. Throws DataError (kLocked, naming
// the table: "is being written by another program") when a write goes on for more than
// lock::kReaderWait. A reader of a program that reads the table already (on another thread)
// takes it at once.
void lockForReading(Env& env, File& table);

}  // namespace folian::data
