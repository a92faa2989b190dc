/*
 * Gives the engine its files through POSIX descriptors. openFile turns a path into a PosixFile,
 * which owns one descriptor until it is destroyed; its reads and writes each carry their own
 * offset, so calls share no file position. A read or write that fails ends in a DataError naming
 * the file. findFile settles the case of a name before the file is opened, and syncDirectory
 * flushes a folder's entries, which syncing a file alone does not promise.
 */
#include "data/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "data/error.h"
#include "data/file_mapping.h"

namespace folian::data {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error) {
  // The kind also decides the default remedy: a missing file leads to rebuilding an index or
  // restoring a table, any other error to none.
  const auto kind = error == ENOENT ? DataError::Kind::kNotFound : DataError::Kind::kIOError;
  throw DataError(kind, path, what + ": " + std::strerror(error));
}

class PosixFile final : public File {
 public:
  PosixFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    // A short count here means the end of the file, since readSome throws on errors. With 100
    // bytes in the file, 8 bytes asked at 96 give 4, and the message says the file ends at byte
    // 100.
    const std::size_t got = readSome(offset, buffer, size);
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
      // pread may return fewer bytes than asked before the end of the file, so the loop goes on
      // from `done` until the buffer is full or a read gives 0. A signal (EINTR) only repeats the
      // call.
      const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail(path_, "cannot read at offset " + std::to_string(offset + done), errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      // A partial write is carried on from where it stopped. When a later part fails, the bytes
      // already written stay in the file.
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

  void truncate(std::uint64_t size) override {
    // Cuts the file or extends it; bytes added by extending read as zeros.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      fail(path_, "cannot set the file size to " + std::to_string(size), errno);
    }
  }

  void sync() override {
    if (::fsync(fd_) != 0) fail(path_, "cannot flush to disk", errno);
  }

  const std::filesystem::path& path() const override { return path_; }

  std::unique_ptr<FileMapping> map(std::uint64_t size) const override {
    // The view does not need the descriptor once made, so it may outlive this PosixFile.
    return mapForReading(fd_, size);
  }

 private:
  std::filesystem::path path_;
  int fd_;
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // ASCII letters only, whatever the locale; other bytes stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::unique_ptr<File> openFile(const std::filesystem::path& path, OpenMode mode, bool lock) {
  // Keeps the descriptor out of programs this one starts: a flock lasts while any copy of its
  // descriptor is open.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kCreate:
      // O_EXCL makes an existing file an error instead of opening it with its contents.
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      throw DataError(DataError::Kind::kIOError, path, "already exists");
    }
    if (errno == ENOENT) throw DataError(DataError::Kind::kNotFound, path, "file not found");
    fail(path, "cannot open", errno);
  }
  // Owned before the lock is tried, so a throw below closes the descriptor.
  auto file = std::make_unique<PosixFile>(path, fd);
  // Readers share the lock, the other modes hold it alone. LOCK_NB reports a conflict at once
  // instead of waiting; closing the file releases the lock.
  if (lock && ::flock(fd, (mode == OpenMode::kRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      throw DataError(DataError::Kind::kLocked, path,
                      "is in use by another program (another FOLIAN or folian-admin has it open)");
    }
    fail(path, "cannot lock", errno);
  }
  return file;
}

std::filesystem::path findFile(const std::filesystem::path& directory, std::string_view name,
                               std::string_view extension) {
  const std::string wanted = upper(name) + upper(extension);
  std::filesystem::path exact = directory / wanted;
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (upper(entry.path().filename().string()) == wanted) return entry.path();
  }
  // With no match, or a folder that cannot be listed, the upper-case path is returned, so a later
  // open names the file that was wanted.
  return exact;
}

void syncDirectory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(directory, "cannot open the folder", errno);
  const int result = ::fsync(fd);
  // Kept before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (result != 0) fail(directory, "cannot flush the folder to disk", error);
}

}  // namespace folian::data
