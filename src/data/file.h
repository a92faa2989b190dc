#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace folian::data {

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

 protected:
  File& inner() const { return *inner_; }

 private:
  std::unique_ptr<File> inner_;
};

enum class OpenMode { kRead, kReadWrite, kCreate /* create new, fail when it exists */ };

}  // namespace folian::data
