#pragma once

#include <unistd.h>

#include <memory>

#include "data/file.h"
#include "data/table.h"

namespace folian::forms::testing {

// Ends the process at once, as a kill does, just before the `killAt`-th write or truncation
// (from 1) of any file opened through opener(): every write before it landed whole, none after.
class KillBeforeWrite {
 public:
  explicit KillBeforeWrite(int killAt) : killAt_(killAt) {}

  data::Table::FileOpener opener() {
    return [this](const std::filesystem::path& path, data::OpenMode mode, bool lock) {
      return std::unique_ptr<data::File>(
          std::make_unique<Killing>(data::openFile(path, mode, lock), *this));
    };
  }

 private:
  class Killing final : public data::ForwardingFile {
   public:
    Killing(std::unique_ptr<data::File> inner, KillBeforeWrite& counter)
        : ForwardingFile(std::move(inner)), counter_(counter) {}
    void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
      counter_.reach();
      inner().writeAt(offset, buffer, size);
    }
    void truncate(std::uint64_t size) override {
      counter_.reach();
      inner().truncate(size);
    }

   private:
    KillBeforeWrite& counter_;
  };

  void reach() {
    if (++writes_ == killAt_) ::_exit(0);
  }

  int killAt_;
  int writes_ = 0;
};

}  // namespace folian::forms::testing
