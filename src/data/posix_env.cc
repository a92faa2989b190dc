// The Env of the machine itself: POSIX files with the byte locks of lock_layout.h, shared by
// the opens of one file (posix_locks.h), std::filesystem for folders, the local clock and
// std::async threads.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include "data/env.h"
#include "data/error.h"
#include "data/file_mapping.h"
#include "data/posix_locks.h"

namespace folian::data {

namespace {

namespace fs = std::filesystem;

// ENOENT alone becomes kNotFound, so a caller can tell a missing file from other failures.
[[noreturn]] void fail(const fs::path& path, const std::string& what, int error) {
  const auto kind = error == ENOENT ? DataError::Kind::kNotFound : DataError::Kind::kIOError;
  throw DataError(kind, path, what + ": " + std::strerror(error));
}

// The signals that end the program, which a write step holds off.
sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

// Serves both the open file and a path, so the two results can be compared: after another file is
// renamed over the path, the path shows a different inode than the descriptor does.
FileIdentity identityOfStatus(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec};
}

// Owns its descriptor and uses its own address as the owner of its locks. Reads and writes pass
// explicit offsets, so they neither use nor move a shared file position.
class PosixFile final : public File {
 public:
  PosixFile(fs::path path, int fd, std::shared_ptr<ProcessLocks> locks)
      : path_(std::move(path)), fd_(fd), locks_(std::move(locks)) {}
  ~PosixFile() override {
    // The lock records are keyed by this object's address; left behind, they would seem to belong
    // to a later PosixFile created at the same address.
    locks_->unlockAll(this);
    ::close(fd_);
  }
  // A copy would close the same descriptor a second time and would hold none of the locks, which
  // are recorded under the first object's address.
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    const std::size_t got = readSome(offset, buffer, size);
    // A short read is an error here, while readSome just returns the smaller count. Reading 1024
    // bytes at offset 2048 of a 2500-byte file gets 452 and reports that the file ends at byte
    // 2500.
    if (got != size) {
      throw DataError(DataError::Kind::kCorruption, path_,
                      "file ends at byte " + std::to_string(offset + got) + ", expected " +
                          std::to_string(size) + " bytes at offset " + std::to_string(offset));
    }
  }

  std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      // One call may return fewer bytes than asked for, so each round continues after what has
      // arrived.
      const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        // A signal interrupted the call before it moved any data, so the same range is simply
        // tried again.
        if (errno == EINTR) continue;
        fail(path_, "cannot read at offset " + std::to_string(offset + done), errno);
      }
      // Zero means the end of the file, which is how a caller gets a count below `size`.
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // Loops until the whole buffer is written. When a later round fails, the bytes of the earlier
  // rounds are already in the file, so an exception does not mean that nothing changed.
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(path_, "cannot write at offset " + std::to_string(offset + done), errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  std::uint64_t size() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(path_, "cannot read the file size", errno);
    return static_cast<std::uint64_t>(st.st_size);
  }

  // Works in both directions: a smaller size cuts the end off, a larger one adds bytes that read
  // as zero.
  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      fail(path_, "cannot set the file size to " + std::to_string(size), errno);
    }
  }

  // The data and what reading it back needs (the size among it), not the times.
  void sync() override {
    if (::fdatasync(fd_) != 0) fail(path_, "cannot flush to disk", errno);
  }

  const fs::path& path() const override { return path_; }

  std::unique_ptr<FileMapping> map(std::uint64_t size) const override {
    return mapForReading(fd_, size);
  }

  bool tryLock(std::uint64_t offset, LockKind kind) override {
    return locks_->lock(this, lockKey(), fd_, path_, offset, kind);
  }

  // Needs no file key, since the record kept under this owner and offset names the file.
  void unlock(std::uint64_t offset) noexcept override { locks_->unlock(this, offset); }

  // Asks by file and not by owner, so a shared lock held through this very object counts too.
  bool sharedByThisProgram(std::uint64_t offset) const override {
    return locks_->shared(lockKey(), offset);
  }

  // An empty result means some byte of the run is already locked through the same ProcessLocks,
  // and nothing was taken; false means the system refused the run.
  std::optional<bool> tryLockRun(std::uint64_t offset, std::uint64_t length,
                                 LockKind kind) override {
    return locks_->lockRun(this, lockKey(), fd_, path_, offset, length, kind);
  }

  void unlockRun(std::uint64_t offset, std::uint64_t length) noexcept override {
    locks_->unlockRun(this, offset, length);
  }

  FileIdentity identity() const override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) fail(path_, "cannot look at the file", errno);
    return identityOfStatus(status);
  }

 private:
  // Which file the descriptor is open on, asked of the system at the first lock only: it never
  // changes while the descriptor is open.
  const ProcessLocks::FileKey& lockKey() const {
    if (!lockKey_) lockKey_ = ProcessLocks::keyOf(fd_, path_);
    return *lockKey_;
  }

  fs::path path_;
  int fd_;
  std::shared_ptr<ProcessLocks> locks_;
  // Mutable because the const sharedByThisProgram may be the first call that needs the key.
  mutable std::optional<ProcessLocks::FileKey> lockKey_;
};

// Reports failures in two ways: the calls with an error_code set it, while opening a file,
// syncFolder and startThread throw DataError.
class PosixEnv final : public Env {
 public:
  std::unique_ptr<File> openFile(const fs::path& path, OpenMode mode, bool lock) override {
    if (!lock) return open(path, mode);
    return openHeld(*this, path, mode, [&] { return open(path, mode); });
  }

  std::optional<FileIdentity> identityAt(const fs::path& path, std::error_code& error) override {
    error.clear();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      // A missing file, or a path that runs through something that is not a folder, is an ordinary
      // "no file": empty result, clear error. Other failures are also empty but set the error, so
      // the caller must look at both.
      if (errno != ENOENT && errno != ENOTDIR) {
        error = std::error_code(errno, std::generic_category());
      }
      return std::nullopt;
    }
    return identityOfStatus(status);
  }

  bool exists(const fs::path& path, std::error_code& error) override {
    return fs::exists(path, error);
  }

  PathKind pathKind(const fs::path& path, std::error_code& error) override {
    error.clear();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      // Only ENOENT leaves the error clear here, so kNone with an error set means the kind could
      // not be found out.
      if (errno != ENOENT) error = std::error_code(errno, std::generic_category());
      return PathKind::kNone;
    }
    // stat follows symbolic links, so a link counts as what it points to; whatever is not a folder
    // is reported as a file.
    return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kFile;
  }

  std::vector<std::string> list(const fs::path& folder, std::error_code& error) override {
    std::vector<std::string> names;
    // The first error ends the loop, and the names gathered until then are still returned, so a
    // list is complete only when `error` is clear. The order is whatever the system gives.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      names.push_back(entry->path().filename().string());
    }
    return names;
  }

  void rename(const fs::path& from, const fs::path& to, std::error_code& error) override {
    fs::rename(from, to, error);
  }

  bool remove(const fs::path& path, std::error_code& error) override {
    return fs::remove(path, error);
  }

  void makeFolder(const fs::path& folder, std::error_code& error) override {
    fs::create_directories(folder, error);
  }

  void copyPermissions(const fs::path& from, const fs::path& to, std::error_code& error) override {
    const fs::perms perms = fs::status(from, error).permissions();
    // When the status could not be read, `perms` holds no real permissions and must not be applied
    // to `to`.
    if (!error) fs::permissions(to, perms, fs::perm_options::replace, error);
  }

  bool mayWrite(const fs::path& path) override {
    // A path that does not exist counts as writable, so a file yet to be created is not refused.
    return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
  }

  // Makes the folder's entries durable, such as a name just created or renamed, which syncing the
  // file itself need not do.
  void syncFolder(const fs::path& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(folder, "cannot open the folder", errno);
    const int result = ::fsync(fd);
    // Saved at once, because close may change errno before the failure is reported.
    const int error = errno;
    ::close(fd);
    if (result != 0) fail(folder, "cannot flush the folder to disk", error);
  }

  // Blocked in the calling thread, as deep as the calls nest; threads started here have them
  // blocked from their start, so a signal waits for the thread that holds it off.
  void holdSignals() override {
    // Only the outermost hold saves the mask and blocks; a nested one that saved it again would
    // record the signals as already blocked, and the last release would leave them so.
    if (held_.fetch_add(1) > 0) return;
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  void releaseSignals() override {
    // After two holds the first release sees 2 and returns; the second sees 1 and restores the
    // mask.
    if (held_.fetch_sub(1) > 1) return;
    // Puts back the saved mask instead of unblocking the four signals, so one that was blocked
    // before the hold stays blocked.
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

  Date today() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  void pause(std::chrono::milliseconds time) override { std::this_thread::sleep_for(time); }

  std::future<void> startThread(std::function<void()> work) override {
    // The new thread takes the mask of this one while it starts.
    const sigset_t set = endingSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    try {
      // launch::async demands a thread of its own, not work put off until the future is asked. An
      // exception from `work` is kept in the future, whose destructor waits for the thread to
      // finish.
      std::future<void> started = std::async(std::launch::async, std::move(work));
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return started;
    } catch (const std::system_error& error) {
      // The caller's mask must come back on this way out too, or the calling thread would go on
      // with the signals blocked.
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw DataError(DataError::Kind::kIOError, {},
                      std::string("cannot start a thread: ") + error.what());
    }
  }

 private:
  std::unique_ptr<File> open(const fs::path& path, OpenMode mode) {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        // O_EXCL makes creation fail when the path exists, so an existing file is neither opened
        // nor changed.
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    // The mode counts only when a file is created, and the process's umask may narrow it.
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
      if (errno == EEXIST) {
        throw DataError(DataError::Kind::kIOError, path, "already exists");
      }
      if (errno == ENOENT) throw DataError(DataError::Kind::kNotFound, path, "file not found");
      fail(path, "cannot open", errno);
    }
    return std::make_unique<PosixFile>(path, fd, locks_);
  }

  // This view's locks, shared with every File it opened (which may outlive it).
  std::shared_ptr<ProcessLocks> locks_ = std::make_shared<ProcessLocks>();
  // How deep the signals are held off, and the mask from before.
  std::atomic<int> held_{0};
  sigset_t before_{};
};

}  // namespace

Env& posixEnv() {
  // It holds the program's locks and how deep the signals are held off; every other call goes
  // to the system.
  static PosixEnv env;
  return env;
}

// Each Env made here has its own lock table, so its locks conflict with those taken through
// posixEnv() as if another program held them.
std::unique_ptr<Env> newPosixEnv() {
  return std::make_unique<PosixEnv>();
}

}  // namespace folian::data
