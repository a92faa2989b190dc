#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace folian::data {

// A lock on one byte of a file (lock_layout.h): shared with other shared ones, or alone.
enum class LockKind { kShared, kExclusive };

// A file as the system describes it: which file it is (device and inode), and its size and time
// of last change, which any write moves on. Two of these differ when the file at a name was
// written, replaced or removed since the other was taken.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
  bool sameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// A read-only view of the first bytes of a file, unmapped when destroyed. What is written to
// the file through File::writeAt shows in the view at once (they share the kernel's pages).
class FileMapping {
 public:
  virtual ~FileMapping() = default;
  virtual const char* data() const = 0;
  virtual std::uint64_t size() const = 0;
};

// One open file, as an Env opens it (env.h): the engine reads and writes file contents only
// through this. Every failure throws DataError (kIOError, or kNotFound for a missing file)
// naming the file.
class File {
 public:
  virtual ~File() = default;
  // Reads exactly `size` bytes at `offset`; throws when the file ends first.
  virtual void readAt(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
  // Reads up to `size` bytes at `offset`; returns how many were read (0 at end of file).
  virtual std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const = 0;
  // Writes all of `size` bytes at `offset`.
  virtual void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) = 0;
  virtual std::uint64_t size() const = 0;
  virtual void truncate(std::uint64_t size) = 0;
  // Makes what was written durable.
  virtual void sync() = 0;
  virtual const std::filesystem::path& path() const = 0;
  // Maps the first `size` bytes (no more than the file holds) for reading, or returns null
  // where this file cannot be mapped; the caller then reads instead. The caller must not touch
  // the view past an end the file was cut back to.
  virtual std::unique_ptr<FileMapping> map(std::uint64_t /*size*/) const { return nullptr; }

  // Takes a lock of `kind` on the byte at `offset` (lock_layout.h) without waiting; false when
  // another program's lock stands in the way. A lock this File holds there already becomes
  // `kind`. Within one program the opens of one file share their locks, so a program never
  // stands in its own way. The File's locks go with it. Throws DataError (kIOError) when the
  // system refuses the lock for another reason.
  virtual bool tryLock(std::uint64_t offset, LockKind kind) = 0;
  // Lets go of this File's lock on the byte at `offset`, if it holds one.
  virtual void unlock(std::uint64_t offset) noexcept = 0;
  // True when this program (through this open of the file or another) holds a shared lock on
  // the byte at `offset`: a lock it would be given again at once, whatever another program waits
  // for.
  virtual bool sharedByThisProgram(std::uint64_t /*offset*/) const { return false; }

  // Takes locks of `kind` on the `length` bytes from `offset` at once, where no open of the
  // file in this program holds a lock on any of them: true when had, false when another
  // program's lock stands in the way (none taken then). Nothing, and nothing done, where they
  // cannot be taken at once here: the caller takes them one by one with tryLock().
  virtual std::optional<bool> tryLockRun(std::uint64_t /*offset*/, std::uint64_t /*length*/,
                                         LockKind /*kind*/) {
    return std::nullopt;
  }
  // Lets go of this File's locks on the `length` bytes from `offset`, those it holds.
  virtual void unlockRun(std::uint64_t offset, std::uint64_t length) noexcept {
    for (std::uint64_t byte = offset; byte < offset + length; ++byte) unlock(byte);
  }
  // What the system says of the open file now.
  virtual FileIdentity identity() const = 0;
};

// A File that passes every call, the mapping included, to another one: decorators derive from it
// and override only what they change.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    inner_->readAt(offset, buffer, size);
  }
  std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override {
    return inner_->readSome(offset, buffer, size);
  }
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
    inner_->writeAt(offset, buffer, size);
  }
  std::uint64_t size() const override { return inner_->size(); }
  void truncate(std::uint64_t size) override { inner_->truncate(size); }
  void sync() override { inner_->sync(); }
  const std::filesystem::path& path() const override { return inner_->path(); }
  std::unique_ptr<FileMapping> map(std::uint64_t size) const override { return inner_->map(size); }
  bool tryLock(std::uint64_t offset, LockKind kind) override {
    return inner_->tryLock(offset, kind);
  }
  void unlock(std::uint64_t offset) noexcept override { inner_->unlock(offset); }
  bool sharedByThisProgram(std::uint64_t offset) const override {
    return inner_->sharedByThisProgram(offset);
  }
  std::optional<bool> tryLockRun(std::uint64_t offset, std::uint64_t length,
                                 LockKind kind) override {
    return inner_->tryLockRun(offset, length, kind);
  }
  void unlockRun(std::uint64_t offset, std::uint64_t length) noexcept override {
    inner_->unlockRun(offset, length);
  }
  FileIdentity identity() const override { return inner_->identity(); }

 protected:
  File& inner() const { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

enum class OpenMode { kRead, kReadWrite, kCreate /* create new, fail when it exists */ };

}  // namespace folian::data
