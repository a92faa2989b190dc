#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "data/file.h"

namespace folian::data {

// The byte locks one program holds on its files (lock_layout.h), as open-file-description locks,
// one description a file: every open of the same file (device and inode) in the program shares
// that description's locks, each counted, so that one open never stands in another's way, and
// a lock stands until the last open that asked for it lets go. The description is opened for
// the locks alone, apart from the descriptors the files are read, written and mapped through.
// Safe to use from several threads. A child process started by fork() begins with none.
class ProcessLocks {
 public:
  ProcessLocks() = default;
  ~ProcessLocks();
  ProcessLocks(const ProcessLocks&) = delete;
  ProcessLocks& operator=(const ProcessLocks&) = delete;

  // Takes for `owner` (one open of the file, open on `fd`) a lock of `kind` on the byte at
  // `offset`, or makes the one it holds there `kind`; false when another program's lock stands
  // in the way. Throws DataError naming `path` when the system refuses otherwise.
  bool lock(const void* owner, int fd, const std::filesystem::path& path, std::uint64_t offset,
            LockKind kind);
  // Lets go of `owner`'s lock on the byte at `offset`, if it holds one.
  void unlock(const void* owner, std::uint64_t offset) noexcept;
  // Lets go of every lock `owner` holds.
  void unlockAll(const void* owner) noexcept;
  // True when an open of the file open on `fd` holds a shared lock on the byte at `offset`.
  bool shared(int fd, std::uint64_t offset);

 private:
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct ByteCounts {
    int shared = 0;
    int exclusive = 0;
  };
  struct LockedFile {
    int fd = -1;  // the description the locks are taken through
    std::map<std::uint64_t, ByteCounts> bytes;
  };
  struct OwnerLock {
    FileKey file;
    LockKind kind;
  };
  using OwnerKey = std::pair<std::uintptr_t, std::uint64_t>;  // the owner, the byte
  using Owners = std::map<OwnerKey, OwnerLock>;

  // Forgets what a parent process held, in the child of a fork.
  void forgetParent();
  // Sets the system's lock on `offset` of `file` to what `counts` ask for when `before` asked for
  // another; 0, or the error that refused it.
  static int apply(const LockedFile& file, std::uint64_t offset, const ByteCounts& before,
                   const ByteCounts& counts);
  void release(Owners::iterator held);

  std::mutex mutex_;
  pid_t process_ = 0;
  std::map<FileKey, LockedFile> files_;
  Owners owners_;
};

}  // namespace folian::data
