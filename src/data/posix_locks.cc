/*
 * Lets several owners in one process hold byte locks on the same file through one descriptor,
 * using Linux locks that belong to an open file description. files_ keeps each file's descriptor
 * and per-byte counts, from which the lock asked of the system is derived; owners_ records who
 * holds which byte and how. Both change together under mutex_: locking adds to them, release and
 * unlockRun take away, and the descriptor is closed once no byte of the file is held. Locking
 * calls first run forgetParent, so a forked child starts with empty tables.
 */
#include "data/posix_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "data/error.h"

namespace folian::data {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error) {
  throw DataError(DataError::Kind::kIOError, path, what + ": " + std::strerror(error));
}

// A description of the file open on `fd` of its own, for its locks: opened again through
// /proc, for writing where the file may be written (an exclusive lock needs it), else for
// reading; a duplicate of `fd` where /proc is not there.
int openForLocks(int fd, const std::filesystem::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int own = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  // A refusal such as EACCES leads to a second try for reading only; ENOENT skips it, as the /proc
  // path itself is not there.
  if (own < 0 && errno != ENOENT) own = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  // A duplicate shares its open description with `fd`, so its locks belong to both descriptors.
  if (own < 0) own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) fail(path, "cannot open the file for its locks", errno);
  return own;
}

// The lock the system is to hold for `counts`.
short lockType(const auto& counts) {
  // Exclusive outranks shared: with one exclusive and two shared holders the system holds F_WRLCK,
  // and once the exclusive one leaves, F_RDLCK.
  if (counts.exclusive > 0) return F_WRLCK;
  return counts.shared > 0 ? F_RDLCK : F_UNLCK;
}

// The address serves only as a number that sorts owners_ by owner; it is not followed.
std::uintptr_t ownerKey(const void* owner) {
  return reinterpret_cast<std::uintptr_t>(owner);
}

}  // namespace

ProcessLocks::~ProcessLocks() {
  if (process_ != ::getpid()) return;
  for (const auto& [key, file] : files_) ::close(file.fd);
}

// After a fork the child's descriptors share the parent's open descriptions, so an unlock through
// them would release the parent's locks. The child therefore drops the inherited tables and opens
// descriptors of its own when it next locks. The caller holds mutex_.
void ProcessLocks::forgetParent() {
  const pid_t now = ::getpid();
  if (process_ == now) return;
  // The parent's descriptors are copies here; closing them lets go of nothing of the parent's.
  if (process_ != 0) {
    for (const auto& [key, file] : files_) ::close(file.fd);
  }
  files_.clear();
  owners_.clear();
  process_ = now;
}

ProcessLocks::FileKey ProcessLocks::keyOf(int fd, const std::filesystem::path& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(path, "cannot look at the file", errno);
  // Device and inode identify the file itself, so opens through different paths or links share one
  // entry.
  return {status.st_dev, status.st_ino};
}

int ProcessLocks::setLock(const LockedFile& file, std::uint64_t offset, std::uint64_t length,
                          short type) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once, and the error number is
  // returned for the caller to judge.
  if (::fcntl(file.fd, F_OFD_SETLK, &request) == 0 || type == F_UNLCK) return 0;
  return errno;
}

int ProcessLocks::apply(const LockedFile& file, std::uint64_t offset, const ByteCounts& before,
                        const ByteCounts& counts) {
  const short type = lockType(counts);
  // The system is asked only when the combined lock changes. A second shared holder takes the
  // count from 1 to 2, F_RDLCK both times, so no call is made.
  if (type == lockType(before)) return 0;
  return setLock(file, offset, 1, type);
}

ProcessLocks::LockedFile& ProcessLocks::lockedFile(const FileKey& key, int fd,
                                                   const std::filesystem::path& path) {
  LockedFile& file = files_[key];
  if (file.fd < 0) {
    try {
      file.fd = openForLocks(fd, path);
    } catch (const DataError&) {
      // An entry without a descriptor must not stay behind, since the clean-up code closes the
      // descriptor of each entry.
      files_.erase(key);
      throw;
    }
  }
  return file;
}

// Callers erase a byte's counts when they reach zero before coming here. Once the entry is
// dropped, the iterator and references into it are dead.
void ProcessLocks::dropIfUnlocked(std::map<FileKey, LockedFile>::iterator file) {
  if (!file->second.bytes.empty()) return;
  ::close(file->second.fd);
  files_.erase(file);
}

bool ProcessLocks::lock(const void* owner, const FileKey& key, int fd,
                        const std::filesystem::path& path, std::uint64_t offset, LockKind kind) {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  const auto held = owners_.find({ownerKey(owner), offset});
  // Asking again for the same kind is not counted twice, so a single unlock lets go.
  if (held != owners_.end() && held->second.kind == kind) return true;
  LockedFile& file = lockedFile(key, fd, path);
  ByteCounts& counts = file.bytes[offset];
  const ByteCounts before = counts;
  if (held != owners_.end()) {
    // A change of kind moves the owner from one count to the other. For a sole shared holder,
    // shared 1, exclusive 0 becomes 0 and 1, and one system call converts the lock with no
    // unlocked moment between.
    --(held->second.kind == LockKind::kShared ? counts.shared : counts.exclusive);
  }
  ++(kind == LockKind::kShared ? counts.shared : counts.exclusive);
  if (const int error = apply(file, offset, before, counts); error != 0) {
    // A refused change leaves the system's earlier lock in place, so the old counts are put back
    // and an owner that held the byte keeps it as before.
    counts = before;
    if (counts.shared == 0 && counts.exclusive == 0) file.bytes.erase(offset);
    dropIfUnlocked(files_.find(key));
    if (error == EAGAIN || error == EACCES) return false;
    fail(path, "cannot lock byte " + std::to_string(offset), error);
  }
  // Recorded only after the system agreed, so owners_ lists no lock that was refused.
  owners_[{ownerKey(owner), offset}] = {key, kind};
  return true;
}

bool ProcessLocks::shared(const FileKey& key, std::uint64_t offset) {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  const auto file = files_.find(key);
  if (file == files_.end()) return false;
  const auto byte = file->second.bytes.find(offset);
  // The asker's own shared lock counts as well. The lookup uses find, so a question adds no entry
  // that would pass for a held byte.
  return byte != file->second.bytes.end() && byte->second.shared > 0;
}

std::optional<bool> ProcessLocks::lockRun(const void* owner, const FileKey& key, int fd,
                                          const std::filesystem::path& path, std::uint64_t offset,
                                          std::uint64_t length, LockKind kind) {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  if (const auto found = files_.find(key); found != files_.end()) {
    const auto& bytes = found->second.bytes;
    const auto first = bytes.lower_bound(offset);
    // One system lock over the run would replace the lock on bytes already counted here. For
    // offset 10 and length 5 a held byte 14 gives an empty result, a held byte 15 does not.
    if (first != bytes.end() && first->first < offset + length) return std::nullopt;
  }
  LockedFile& file = lockedFile(key, fd, path);
  const short type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  if (const int error = setLock(file, offset, length, type); error != 0) {
    // The run is granted whole or not at all, so no byte needs undoing; only a descriptor opened
    // just for this attempt is closed.
    dropIfUnlocked(files_.find(key));
    if (error == EAGAIN || error == EACCES) return false;
    fail(path,
         "cannot lock bytes " + std::to_string(offset) + " to " +
             std::to_string(offset + length - 1),
         error);
  }
  // Recorded byte by byte, so that unlock can later let go of a single byte of the run.
  for (std::uint64_t byte = offset; byte < offset + length; ++byte) {
    ++(kind == LockKind::kShared ? file.bytes[byte].shared : file.bytes[byte].exclusive);
    owners_[{ownerKey(owner), byte}] = {key, kind};
  }
  return true;
}

void ProcessLocks::unlockRun(const void* owner, std::uint64_t offset,
                             std::uint64_t length) noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  // At once where `owner` holds every byte of the run alone here, all of one kind.
  const auto first = owners_.find({ownerKey(owner), offset});
  bool alike = first != owners_.end();
  const auto file = alike ? files_.find(first->second.file) : files_.end();
  alike = alike && file != files_.end();
  for (std::uint64_t byte = offset; alike && byte < offset + length; ++byte) {
    const auto held = owners_.find({ownerKey(owner), byte});
    const auto counts = file->second.bytes.find(byte);
    // The whole run can go in one system call only if nobody else counts on any byte. A second
    // shared holder makes a sum of 2, and the run is then released byte by byte, which keeps that
    // holder's lock.
    alike = held != owners_.end() && held->second.file == first->second.file &&
            held->second.kind == first->second.kind && counts != file->second.bytes.end() &&
            counts->second.shared + counts->second.exclusive == 1;
  }
  if (!alike) {
    for (std::uint64_t byte = offset; byte < offset + length; ++byte) {
      // Bytes of the run that this owner does not hold are passed over.
      if (const auto held = owners_.find({ownerKey(owner), byte}); held != owners_.end()) {
        release(held);
      }
    }
    return;
  }
  // Letting go is never refused.
  setLock(file->second, offset, length, F_UNLCK);
  for (std::uint64_t byte = offset; byte < offset + length; ++byte) {
    file->second.bytes.erase(byte);
    owners_.erase({ownerKey(owner), byte});
  }
  dropIfUnlocked(file);
}

// Takes one holder off its byte and weakens or drops the system's lock to fit those left. The
// caller holds mutex_, and `held` is dead afterwards.
void ProcessLocks::release(Owners::iterator held) {
  const std::uint64_t offset = held->first.second;
  if (const auto file = files_.find(held->second.file); file != files_.end()) {
    ByteCounts& counts = file->second.bytes[offset];
    const ByteCounts before = counts;
    --(held->second.kind == LockKind::kShared ? counts.shared : counts.exclusive);
    // Letting go, or an exclusive lock made shared, is never refused.
    apply(file->second, offset, before, counts);
    // Zero counts must not stay: dropIfUnlocked and lockRun take the mere presence of a byte as
    // held.
    if (counts.shared == 0 && counts.exclusive == 0) file->second.bytes.erase(offset);
    dropIfUnlocked(file);
  }
  owners_.erase(held);
}

void ProcessLocks::unlock(const void* owner, std::uint64_t offset) noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  if (const auto held = owners_.find({ownerKey(owner), offset}); held != owners_.end()) {
    release(held);
  }
}

void ProcessLocks::unlockAll(const void* owner) noexcept {
  const std::lock_guard<std::mutex> guard(mutex_);
  forgetParent();
  // Offset 0 is the lowest possible, so this finds the owner's first record. The loop moves the
  // iterator on before release erases the record it pointed to.
  auto held = owners_.lower_bound({ownerKey(owner), 0});
  while (held != owners_.end() && held->first.first == ownerKey(owner)) release(held++);
}

}  // namespace folian::data
