#pragma once

#include <memory>

#include "data/env.h"

namespace folian::testing {

// Another Env's files, opened and written as ever but never locked: a program that keeps the
// tables and their indexes right, as FOLIAN's engine does, and takes no notice of FOLIAN's locks
// (another xBase program, say). Every lock it is asked for is had at once, and none is taken.
class LocklessEnv final : public data::ForwardingEnv {
 public:
  explicit LocklessEnv(data::Env& inner) : ForwardingEnv(inner) {}

  std::unique_ptr<data::File> openFile(const std::filesystem::path& path, data::OpenMode mode,
                                       bool /*lock*/) override {
    return std::make_unique<UnlockedFile>(inner().openFile(path, mode, false));
  }

 private:
  class UnlockedFile final : public data::ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    bool tryLock(std::uint64_t, data::LockKind) override { return true; }
    void unlock(std::uint64_t) noexcept override {}
  };
};

}  // namespace folian::testing
