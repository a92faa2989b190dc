#include "devices/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "catalog/catalog_files.h"

namespace folian::devices {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// How much a file written back as it goes collects before it is handed to the disk.
constexpr std::uint64_t kWriteBackSize = 8 << 20;

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

// The permissions a new file gets from the process's file mode mask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : ".";
}

// Removes the temporaries of `target` that a writer killed before its rename left in its
// folder: those no writer holds locked (a writer keeps its temporary locked until it is renamed
// or removed). What cannot be looked at or removed is left for the next run.
void removeAbandonedTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path folder = folderOf(target);
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  const std::string name = target.filename().string();
  while (const dirent* entry = ::readdir(entries)) {
    if (!catalog::isOutputTemporary(entry->d_name, name)) continue;
    const std::filesystem::path path = folder / entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(entries);
}

// Makes the renames in `folder` durable.
int syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// A new file of a name no other has, beside `target`, locked while it is written.
OpenedFile createBeside(const std::filesystem::path& target) {
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    throw OutputError(target, "a directory has that name");
  }
  const std::filesystem::path folder = folderOf(target);
  removeAbandonedTemporaries(target);
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw OutputError(target,
                      "cannot create a file in " + folder.string() + ": " + systemMessage(errno));
  }
  // Held until the descriptor closes: a temporary nobody holds is one a killed writer left.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, newFileMode()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    throw OutputError(target, systemMessage(error));
  }
  return {fd, name};
}

// An unnamed file in the folder for temporary files.
OpenedFile createSpool() {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
  if (folder.empty()) folder = "/tmp";
  const std::filesystem::path shown = folder / "(temporary file)";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return {fd, shown};
  // File systems without unnamed files: a named one, unlinked at once.
  std::string name = (folder / "folian-spool.XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    throw OutputError(folder, "cannot create a temporary file: " + systemMessage(errno));
  }
  ::unlink(name.c_str());
  return {fd, shown};
}

}  // namespace

int renameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The old file is held (a path descriptor, which neither reads nor follows a link) so that
  // the rename does not free it; it goes when the descriptor is closed afterwards.
  const int old = ::open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (old >= 0) ::close(old);
    return error;
  }
  if (old < 0) return 0;
  try {
    std::thread([old] { ::close(old); }).detach();
  } catch (const std::system_error&) {
    ::close(old);  // no thread to be had: the old file goes here and now
  }
  return 0;
}

OutputError::OutputError(std::filesystem::path file, std::string reason)
    : std::runtime_error(file.string() + ": " + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

BufferedOutput::BufferedOutput(OpenedFile file)
    : fd_(file.fd), name_(std::move(file.name)), buffer_(kBufferSize) {}

BufferedOutput::~BufferedOutput() {
  ::close(fd_);
}

void BufferedOutput::putPastBuffer(std::string_view bytes) {
  flush();
  if (bytes.size() >= buffer_.size()) {
    writeAll(bytes.data(), bytes.size());
  } else {
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

void BufferedOutput::flush() {
  const std::size_t pending = used_;
  used_ = 0;
  writeAll(buffer_.data(), pending);
}

void BufferedOutput::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw OutputError(name_, systemMessage(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  if (writeBack_ && written_ - writtenBack_ >= kWriteBackSize) {
    // Only a start: the sync when the file is complete is what makes it durable, and it
    // reports any failure, so the outcome here is not needed.
    (void)::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                            static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
    writtenBack_ = written_;
  }
}

ReplacingFile::ReplacingFile(std::filesystem::path target)
    : target_(std::move(target)), temporary_(), out_([this] {
        OpenedFile made = createBeside(target_);
        temporary_ = made.name;
        // Messages name the file the user asked for, not the temporary one.
        made.name = target_;
        return made;
      }()) {
  // Synced when it is complete: writing it back as it goes leaves that sync little to wait for.
  out_.startWritingBack();
}

ReplacingFile::~ReplacingFile() {
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacingFile::commit() {
  out_.flush();
  if (::fsync(out_.fd()) != 0) throw OutputError(target_, systemMessage(errno));
  if (const int error = renameOver(temporary_, target_); error != 0) {
    throw OutputError(target_, systemMessage(error));
  }
  committed_ = true;
  // The rename itself is made durable: a power cut after this leaves the new file in place.
  if (const int error = syncFolder(folderOf(target_)); error != 0) {
    throw OutputError(target_,
                      "written, but its folder could not be made durable: " + systemMessage(error));
  }
}

SpoolFile::SpoolFile() : out_(createSpool()) {}

void SpoolFile::put(std::string_view bytes) {
  out_.put(bytes);
}

int SpoolFile::finish() {
  out_.flush();
  if (::lseek(out_.fd(), 0, SEEK_SET) != 0) throw OutputError(out_.name(), systemMessage(errno));
  return out_.fd();
}

}  // namespace folian::devices
