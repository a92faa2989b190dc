/*
 * Passes calls on to the wrapped environment unless the trigger picks them to fail. Each
 * intercepted call starts at next(), which counts it under the mutex and returns the fault to
 * apply or null; strike() then carries out a plain fault, while a torn one comes back to the
 * caller. Files opened here are wrapped in WatchedFile, which reports its calls to the same
 * counters. Once a crash has struck, next() fails every later call, as though the process were
 * gone.
 */
#include "support/fault_env.h"

#include <unistd.h>

#include <cstring>

#include "data/error.h"

namespace folian::testing {

namespace {

namespace fs = std::filesystem;

// Each Call is a single bit, and its position is the index into counts_: 1 << 3 gives slot 3. A
// value of 0 has no defined result.
int slotOf(Call call) {
  return __builtin_ctz(static_cast<std::uint32_t>(call));
}

}  // namespace

// Holds a reference to the environment, which must therefore outlive the files it has opened.
class FaultEnv::WatchedFile final : public data::ForwardingFile {
 public:
  WatchedFile(std::unique_ptr<data::File> inner, FaultEnv& env)
      : ForwardingFile(std::move(inner)), env_(env) {}

  void readAt(std::uint64_t offset, void* buffer, std::size_t size) const override {
    watch(Call::kRead, "cannot read at offset " + std::to_string(offset));
    inner().readAt(offset, buffer, size);
  }
  std::size_t readSome(std::uint64_t offset, void* buffer, std::size_t size) const override {
    watch(Call::kRead, "cannot read at offset " + std::to_string(offset));
    return inner().readSome(offset, buffer, size);
  }
  void writeAt(std::uint64_t offset, const void* buffer, std::size_t size) override {
    const std::string what = "cannot write at offset " + std::to_string(offset);
    const Fault* fault = env_.next(Call::kWrite);
    if (fault == nullptr) {
      inner().writeAt(offset, buffer, size);
      return;
    }
    // strike() returns only for a torn fault; a plain one ends the write here with no byte
    // written.
    env_.strike(*fault, path(), what);
    // A torn write of 512 bytes passes on the first 256 before the exit, crash or error that
    // follows.
    inner().writeAt(offset, buffer, size / 2);
    if (*fault == Fault::kTornExit) ::_exit(0);
    if (*fault == Fault::kTornCrash) env_.crash(path(), what);
    env_.fail(path(), what);
  }
  std::uint64_t size() const override {
    watch(Call::kSize, "cannot read the file size");
    return inner().size();
  }
  void truncate(std::uint64_t size) override {
    watch(Call::kTruncate, "cannot set the file size to " + std::to_string(size));
    inner().truncate(size);
  }
  void sync() override {
    watch(Call::kSync, "cannot flush to disk");
    inner().sync();
  }
  // A mapping that fails is refused: the engine then reads through the file.
  std::unique_ptr<data::FileMapping> map(std::uint64_t size) const override {
    if (const Fault* fault = env_.next(Call::kMap)) {
      if (*fault == Fault::kExit || *fault == Fault::kTornExit) ::_exit(0);
      return nullptr;
    }
    return inner().map(size);
  }

 private:
  // For calls with nothing to leave half done. A torn crash is sent to crash() first, because
  // strike() would return for it and fail() would report it as an ordinary error.
  void watch(Call call, const std::string& what) const {
    if (const Fault* fault = env_.next(call)) {
      if (*fault == Fault::kTornCrash) env_.crash(path(), what);
      env_.strike(*fault, path(), what);
      env_.fail(path(), what);  // a torn fault on a call that is not a write
    }
  }

  FaultEnv& env_;
};

int FaultEnv::count(Calls calls) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  int total = 0;
  for (int slot = 0; slot < 32; ++slot) {
    if (calls.has(static_cast<Call>(1u << slot))) total += counts_[static_cast<std::size_t>(slot)];
  }
  return total;
}

bool FaultEnv::crashed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return crashed_;
}

// The result points to kDead or to the trigger's own fault; null means go ahead. With `at` 3 the
// third call that matches the trigger fails, and with `onward` the later ones too; `at` 0 never
// fires.
const Fault* FaultEnv::next(Call call) {
  static constexpr Fault kDead = Fault::kCrash;
  const std::lock_guard<std::mutex> lock(mutex_);
  // Counted before any decision, so count() includes the calls that fail.
  ++counts_[static_cast<std::size_t>(slotOf(call))];
  if (crashed_) return &kDead;
  if (!trigger_.calls.has(call) || trigger_.at == 0) return nullptr;
  ++counted_;
  if (counted_ != trigger_.at && !(trigger_.onward && counted_ > trigger_.at)) return nullptr;
  // Set under the lock, so calls from other threads fail from here on as well.
  if (trigger_.fault == Fault::kCrash || trigger_.fault == Fault::kTornCrash) crashed_ = true;
  return &trigger_.fault;
}

// fail() and crash() throw and _exit() does not return, so no case runs into the next.
void FaultEnv::strike(Fault fault, const fs::path& path, const std::string& what) const {
  switch (fault) {
    case Fault::kFail:
      fail(path, what);
    case Fault::kExit:
      ::_exit(0);
    case Fault::kCrash:
      crash(path, what);
    case Fault::kTornFail:
    case Fault::kTornExit:
    case Fault::kTornCrash:
      return;
  }
}

void FaultEnv::crash(const fs::path& path, const std::string& what) const {
  throw data::DataError(data::DataError::Kind::kIOError, path,
                        what + ": the process was cut off here (a crash)");
}

void FaultEnv::fail(const fs::path& path, const std::string& what) const {
  throw data::DataError(data::DataError::Kind::kIOError, path,
                        what + ": " + std::strerror(trigger_.error));
}

// For calls that report through an error_code instead of throwing. True means `error` is set and
// the wrapped environment must not be asked; on false `error` is untouched. A crash reports EIO,
// whatever error the trigger names.
bool FaultEnv::failsHere(Call call, std::error_code& error) {
  const Fault* fault = next(call);
  if (fault == nullptr) return false;
  if (*fault == Fault::kExit || *fault == Fault::kTornExit) ::_exit(0);
  const bool crash = *fault == Fault::kCrash || *fault == Fault::kTornCrash;
  error = std::error_code(crash ? EIO : trigger_.error, std::generic_category());
  return true;
}

std::unique_ptr<data::File> FaultEnv::openFile(const fs::path& path, data::OpenMode mode,
                                               bool lock) {
  // The fault comes before the real open, so a failed open neither creates nor locks anything.
  if (const Fault* fault = next(Call::kOpen)) {
    if (*fault == Fault::kTornCrash) crash(path, "cannot open");
    strike(*fault, path, "cannot open");
    fail(path, "cannot open");
  }
  return std::make_unique<WatchedFile>(inner().openFile(path, mode, lock), *this);
}

bool FaultEnv::exists(const fs::path& path, std::error_code& error) {
  // False here goes with a set `error`, which tells it apart from a file that is really absent.
  if (failsHere(Call::kExists, error)) return false;
  return inner().exists(path, error);
}

data::PathKind FaultEnv::pathKind(const fs::path& path, std::error_code& error) {
  if (failsHere(Call::kPathKind, error)) return data::PathKind::kNone;
  return inner().pathKind(path, error);
}

std::vector<std::string> FaultEnv::list(const fs::path& folder, std::error_code& error) {
  if (failsHere(Call::kList, error)) return {};
  return inner().list(folder, error);
}

void FaultEnv::rename(const fs::path& from, const fs::path& to, std::error_code& error) {
  if (!failsHere(Call::kRename, error)) inner().rename(from, to, error);
}

bool FaultEnv::remove(const fs::path& path, std::error_code& error) {
  if (failsHere(Call::kRemove, error)) return false;
  return inner().remove(path, error);
}

void FaultEnv::makeFolder(const fs::path& folder, std::error_code& error) {
  if (!failsHere(Call::kMakeFolder, error)) inner().makeFolder(folder, error);
}

void FaultEnv::copyPermissions(const fs::path& from, const fs::path& to, std::error_code& error) {
  if (!failsHere(Call::kCopyPermissions, error)) inner().copyPermissions(from, to, error);
}

// A check that fails says the file may not be written.
bool FaultEnv::mayWrite(const fs::path& path) {
  std::error_code error;
  return !failsHere(Call::kMayWrite, error) && inner().mayWrite(path);
}

void FaultEnv::syncFolder(const fs::path& folder) {
  if (const Fault* fault = next(Call::kSyncFolder)) {
    if (*fault == Fault::kTornCrash) crash(folder, "cannot flush the folder to disk");
    strike(*fault, folder, "cannot flush the folder to disk");
    fail(folder, "cannot flush the folder to disk");
  }
  inner().syncFolder(folder);
}

data::Date FaultEnv::today() {
  if (const Fault* fault = next(Call::kToday)) {
    strike(*fault, {}, "cannot read the clock");
    fail({}, "cannot read the clock");
  }
  return inner().today();
}

std::future<void> FaultEnv::startThread(std::function<void()> work) {
  // Thrown in the calling thread before `work` is handed on, so it never runs.
  if (const Fault* fault = next(Call::kStartThread)) {
    strike(*fault, {}, "cannot start a thread");
    fail({}, "cannot start a thread");
  }
  return inner().startThread(std::move(work));
}

}  // namespace folian::testing
