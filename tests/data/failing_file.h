#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "data/error.h"
#include "data/file.h"
#include "data/table.h"

namespace folian::data::testing {

// What a FailingFile does at the chosen write.
enum class Failure {
  kNoSpace,  // writes half the bytes, then throws as a full disk does
  kExit,     // writes half the bytes, then ends the process at once, as a kill does
};

// Counts the writes of every file opened through opener() and fails the `failAt`-th (from 1).
class WriteCounter {
 public:
  WriteCounter(int failAt, Failure failure) : failAt_(failAt), failure_(failure) {}

  Table::FileOpener opener() {
    return [this](const std::filesystem::path& path, OpenMode mode, bool lock) {
      return std::unique_ptr<File>(std::make_unique<Counted>(openFile(path, mode, lock), *this));
    };
  }
  int writes() const { return writes_; }

 private:
  class Counted final : public File {
   public:
    Counted(std::unique_ptr<File> inner, WriteCounter& counter)
        : inner_(std::move(inner)), counter_(counter) {}
    void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
      inner_->readAt(offset, buffer, size);
    }
    std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override {
      return inner_->readSome(offset, buffer, size);
    }
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
      if (++counter_.writes_ == counter_.failAt_) {
        inner_->writeAt(offset, buffer, size / 2);
        if (counter_.failure_ == Failure::kExit) ::_exit(0);
        throw DataError(DataError::Kind::kIOError, path(),
                        std::string("cannot write: ") + std::strerror(ENOSPC));
      }
      inner_->writeAt(offset, buffer, size);
    }
    std::uint64_t size() const override { return inner_->size(); }
    void truncate(std::uint64_t size) override { inner_->truncate(size); }
    void sync() override { inner_->sync(); }
    const std::filesystem::path& path() const override { return inner_->path(); }

   private:
    std::unique_ptr<File> inner_;
    WriteCounter& counter_;
  };

  int failAt_;
  Failure failure_;
  int writes_ = 0;
};

}  // namespace folian::data::testing
