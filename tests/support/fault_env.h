#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "data/env.h"

namespace folian::testing {

// The calls an Env and its Files answer, by kind.
enum class Call : std::uint32_t {
  kOpen = 1u << 0,
  kRead = 1u << 1,  // readAt and readSome
  kWrite = 1u << 2,
  kTruncate = 1u << 3,
  kSize = 1u << 4,
  kSync = 1u << 5,
  kMap = 1u << 6,
  kExists = 1u << 7,
  kList = 1u << 8,
  kRename = 1u << 9,
  kRemove = 1u << 10,
  kMakeFolder = 1u << 11,
  kCopyPermissions = 1u << 12,
  kMayWrite = 1u << 13,
  kSyncFolder = 1u << 14,
  kToday = 1u << 15,
  kStartThread = 1u << 16,
  kPathKind = 1u << 17,
};

// A set of kinds of call: Call::kWrite | Call::kTruncate.
class Calls {
 public:
  // Implicit, so a single kind is a set: Trigger{Call::kWrite, ...}.
  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr Calls(Call call) : bits_(static_cast<std::uint32_t>(call)) {}
  constexpr bool has(Call call) const { return (bits_ & static_cast<std::uint32_t>(call)) != 0; }
  friend constexpr Calls operator|(Calls a, Calls b) { return Calls(a.bits_ | b.bits_); }

 private:
  constexpr explicit Calls(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_;
};
constexpr Calls operator|(Call a, Call b) {
  return Calls(a) | Calls(b);
}

// Every kind of call.
inline constexpr Calls kEveryCall =
    Call::kOpen | Call::kRead | Call::kWrite | Call::kTruncate | Call::kSize | Call::kSync |
    Call::kMap | Call::kExists | Call::kList | Call::kRename | Call::kRemove | Call::kMakeFolder |
    Call::kCopyPermissions | Call::kMayWrite | Call::kSyncFolder | Call::kToday |
    Call::kStartThread | Call::kPathKind;

// What a call does when its turn comes.
enum class Fault {
  kFail,      // it fails with `error` (a DataError, kIOError, or an error code) and changes nothing
  kTornFail,  // a write lands its first half, then fails as kFail
  kExit,      // the process ends at once (_exit(0)) before the call, as a kill does
  kTornExit,  // a write lands its first half, then the process ends
  kCrash,     // it fails without changing anything, and so does every call after it, whatever
              // its kind: the process is taken to have died there, and only unwinds
  kTornCrash,  // a write lands its first half, then it fails as kCrash (another call: kCrash)
};

// When a fault comes: the `at`-th call (from 1) of the kinds `calls` counted through this Env
// and the Files it opened, and with `onward` every such call after it too.
struct Trigger {
  Calls calls = Call::kWrite;
  int at = 0;  // 0: never
  Fault fault = Fault::kFail;
  int error = ENOSPC;
  bool onward = false;
};

// An Env for tests that passes every call to another one (the real disk, or a MemoryEnv) and
// counts them by kind, failing the one a Trigger names or ending the process there. Only the
// Files opened through it are watched. Safe to use from the threads the engine starts.
//
// With Fault::kCrash over a MemoryEnv, a test sees what a crash at any call leaves, and, calling
// MemoryEnv::cutPower() afterwards, what a power cut at that call leaves.
class FaultEnv final : public data::ForwardingEnv {
 public:
  explicit FaultEnv(data::Env& inner, Trigger trigger = {})
      : ForwardingEnv(inner), trigger_(trigger) {}
  FaultEnv(const FaultEnv&) = delete;
  FaultEnv& operator=(const FaultEnv&) = delete;

  // Calls of the kinds `calls` made so far.
  int count(Calls calls) const;
  // A call with Fault::kCrash has come: nothing has been changed since.
  bool crashed() const;

  std::unique_ptr<data::File> openFile(const std::filesystem::path& path, data::OpenMode mode,
                                       bool lock) override;
  bool exists(const std::filesystem::path& path, std::error_code& error) override;
  data::PathKind pathKind(const std::filesystem::path& path, std::error_code& error) override;
  std::vector<std::string> list(const std::filesystem::path& folder,
                                std::error_code& error) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to,
              std::error_code& error) override;
  bool remove(const std::filesystem::path& path, std::error_code& error) override;
  void makeFolder(const std::filesystem::path& folder, std::error_code& error) override;
  void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error) override;
  bool mayWrite(const std::filesystem::path& path) override;
  void syncFolder(const std::filesystem::path& folder) override;
  data::Date today() override;
  std::future<void> startThread(std::function<void()> work) override;

 private:
  class WatchedFile;

  // What the next call of kind `call` is to do: nothing (nullptr), or the fault.
  const Fault* next(Call call);
  // Carries out `fault` for a call on `path` that is `what` ("cannot write at offset 8");
  // returns only for a torn write, whose first half the caller then writes before failing.
  void strike(Fault fault, const std::filesystem::path& path, const std::string& what) const;
  [[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) const;
  [[noreturn]] void crash(const std::filesystem::path& path, const std::string& what) const;
  // For the calls that answer with an error code: true (and `error` set) when this one fails.
  bool failsHere(Call call, std::error_code& error);

  Trigger trigger_;
  mutable std::mutex mutex_;
  std::vector<int> counts_ = std::vector<int>(32, 0);
  int counted_ = 0;  // calls of trigger_.calls
  bool crashed_ = false;
};

}  // namespace folian::testing
