#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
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

  using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  // Which file is open on `fd`: the key its locks are kept under, the same for the whole life
  // of the descriptor. Throws DataError naming `path` when the system cannot say.
  static FileKey keyOf(int fd, const std::filesystem::path& path);

  // Takes for `owner` (one open of the file `file`, open on `fd`) a lock of `kind` on the byte
  // at `offset`, or makes the one it holds there `kind`; false when another program's lock
  // stands in the way. Throws DataError naming `path` when the system refuses otherwise.
  bool lock(const void* owner, const FileKey& file, int fd, const std::filesystem::path& path,
            std::uint64_t offset, LockKind kind);
  // Takes for `owner` locks of `kind` on the `length` bytes from `offset` with one call to the
  // system, where no open of the file in this program holds a lock on any of them: true when
  // had, false when another program's lock stands in the way (none taken). Nothing, and
  // nothing done, where one of the bytes is locked here already: the caller takes them one by
  // one then. Throws as lock() does.
  std::optional<bool> lockRun(const void* owner, const FileKey& file, int fd,
                              const std::filesystem::path& path, std::uint64_t offset,
                              std::uint64_t length, LockKind kind);
  // Lets go of `owner`'s lock on the byte at `offset`, if it holds one.
  void unlock(const void* owner, std::uint64_t offset) noexcept;
  // Lets go of `owner`'s locks on the `length` bytes from `offset`: with one call to the
  // system where they stand alike (as lockRun() took them), else byte by byte.
  void unlockRun(const void* owner, std::uint64_t offset, std::uint64_t length) noexcept;
  // Lets go of every lock `owner` holds.
  void unlockAll(const void* owner) noexcept;
  // True when an open of the file `key` names holds a shared lock on the byte at `offset`.
  bool shared(const FileKey& key, std::uint64_t offset);

 private:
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
  // Sets the system's lock of `type` on the `length` bytes of `file` from `offset`; 0, or the
  // error that refused it.
  static int setLock(const LockedFile& file, std::uint64_t offset, std::uint64_t length,
                     short type);
  // The description `key`'s locks are taken through, opened (from `fd`) at its first lock.
  LockedFile& lockedFile(const FileKey& key, int fd, const std::filesystem::path& path);
  // Forgets `key`'s description once it holds no lock.
  void dropIfUnlocked(std::map<FileKey, LockedFile>::iterator file);
  void release(Owners::iterator held);

  std::mutex mutex_;
  pid_t process_ = 0;
  std::map<FileKey, LockedFile> files_;
  Owners owners_;
};

}  // namespace folian::data
