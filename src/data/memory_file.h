#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "data/file.h"

namespace folian::data {

// A File held in memory, for tests and fuzzing: reads and writes behave as on a real file
// (writing past the end extends it with zeros), and writes can be made to fail from a chosen one
// on, as on a full disk.
class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::filesystem::path path = "MEMORY", std::string bytes = {})
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override;
  std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override;
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override;
  std::uint64_t size() const override { return bytes_.size(); }
  void truncate(std::uint64_t size) override;
  void sync() override {}
  const std::filesystem::path& path() const override { return path_; }

  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }

  // Writes made so far.
  int writes() const { return writes_; }
  // The write numbered `n` (counting from 1 over the file's life) and every one after it throw
  // kIOError without changing a byte. 0 lets all writes through.
  void failWritesFrom(int n) { failFrom_ = n; }

 private:
  std::filesystem::path path_;
  std::string bytes_;
  int writes_ = 0;
  int failFrom_ = 0;
};

}  // namespace folian::data
