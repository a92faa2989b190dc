#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "data/error.h"
#include "data/file.h"
#include "data/table.h"

namespace folian::testing {

// What a FailingFile does at the chosen write.
enum class Failure {
  kNoSpace,  // writes half the bytes, then throws as a full disk does
  kIOError,  // writes nothing, and throws as a failing device does
  kExit,     // writes half the bytes, then ends the process at once, as a kill does
  kKill,     // ends the process at once before the write: every write before it landed whole
};

// Counts the writes of every file opened through opener() and fails the `failAt`-th (from 1).
class WriteCounter {
 public:
  WriteCounter(int failAt, Failure failure) : failAt_(failAt), failure_(failure) {}

  data::Table::FileOpener opener() {
    return [this](const std::filesystem::path& path, data::OpenMode mode, bool lock) {
      return std::unique_ptr<data::File>(
          std::make_unique<Counted>(data::openFile(path, mode, lock), *this));
    };
  }
  int writes() const { return writes_; }

 private:
  class Counted final : public data::ForwardingFile {
   public:
    Counted(std::unique_ptr<data::File> inner, WriteCounter& counter)
        : data::ForwardingFile(std::move(inner)), counter_(counter) {}
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
      if (++counter_.writes_ == counter_.failAt_) {
        if (counter_.failure_ == Failure::kKill) ::_exit(0);
        if (counter_.failure_ == Failure::kIOError) {
          throw data::DataError(data::DataError::Kind::kIOError, path(),
                                std::string("cannot write: ") + std::strerror(EIO));
        }
        inner().writeAt(offset, buffer, size / 2);
        if (counter_.failure_ == Failure::kExit) ::_exit(0);
        throw data::DataError(data::DataError::Kind::kIOError, path(),
                              std::string("cannot write: ") + std::strerror(ENOSPC));
      }
      inner().writeAt(offset, buffer, size);
    }

   private:
    WriteCounter& counter_;
  };

  int failAt_;
  Failure failure_;
  int writes_ = 0;
};

}  // namespace folian::testing
