#pragma once

// The one seam between the engine and the system it runs on: file contents, folder operations,
// locks, the clock and starting a thread. The engine, the catalogs and folian-admin reach the
// system only through an Env, so a test can run them on files held in memory, fail any call of
// the system, or cut the power (see memory_env.h); posixEnv() is the machine itself.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/date.h"
#include "data/file.h"

namespace folian::data {

// What a path names.
enum class PathKind { kNone, kFile, kFolder };

class Env {
 public:
  virtual ~Env() = default;

  // ---- Files and locks.

  // Opens the file at `path` (kCreate: a new one, refused when it exists). With `lock`, takes its
  // holder lock (lock_layout.h) without waiting, shared for kRead and exclusive otherwise, held
  // until the File is destroyed, on the file the name names once it is taken (openHeld()).
  // Throws DataError: kNotFound for a missing file, kLocked when another program's holder lock
  // stands in the way, kIOError otherwise ("already exists" for kCreate).
  virtual std::unique_ptr<File> openFile(const std::filesystem::path& path, OpenMode mode,
                                         bool lock) = 0;
  // What the file at `path` is now; nothing, with no error, when there is none, and nothing
  // with `error` saying why when it cannot be looked at.
  virtual std::optional<FileIdentity> identityAt(const std::filesystem::path& path,
                                                 std::error_code& error) = 0;

  // ---- Folders. Each reports a failure in `error` (cleared when it succeeds), as the
  // std::filesystem calls do, so the caller words the message.

  virtual bool exists(const std::filesystem::path& path, std::error_code& error) = 0;
  // What `path` names (kFile for anything that is not a folder). kNone, with no error, when
  // nothing is there; `error` says why it could not be looked at otherwise.
  virtual PathKind pathKind(const std::filesystem::path& path, std::error_code& error) = 0;
  // The names of the entries of `folder`.
  virtual std::vector<std::string> list(const std::filesystem::path& folder,
                                        std::error_code& error) = 0;
  // Renames `from` to `to`, replacing what `to` named.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::error_code& error) = 0;
  // Removes the file at `path`; false (and no error) when there was none.
  virtual bool remove(const std::filesystem::path& path, std::error_code& error) = 0;
  // Creates `folder` and every folder above it that is missing.
  virtual void makeFolder(const std::filesystem::path& folder, std::error_code& error) = 0;
  // Gives the file `to` the permissions of the file `from`.
  virtual void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::error_code& error) = 0;
  // False iff `path` exists and this process may not write it.
  virtual bool mayWrite(const std::filesystem::path& path) = 0;
  // Makes the creations, renames and removals made in `folder` so far durable. Throws DataError
  // (kIOError) naming the folder.
  virtual void syncFolder(const std::filesystem::path& folder) = 0;

  // ---- Signals.

  // Holds off the signals that end the program (SIGTERM, SIGHUP, SIGINT, SIGQUIT) from this
  // call to the matching releaseSignals(): one that comes meanwhile waits and takes effect then,
  // so a write step is never cut off by one. Calls nest.
  virtual void holdSignals() = 0;
  virtual void releaseSignals() = 0;

  // ---- The clock and threads.

  // Today's date by the local clock.
  virtual Date today() = 0;
  // Waits `time` before the next try of a lock another program holds.
  virtual void pause(std::chrono::milliseconds time) = 0;
  // Runs `work` on a thread of its own, which the signals that end the program never reach
  // (they go to the thread that holds them off during a write). The future is ready once it has
  // run (get() rethrows what it threw), and waits for it when destroyed. Throws DataError when no
  // thread can be started.
  virtual std::future<void> startThread(std::function<void()> work) = 0;
};

// The machine's own files, folders, clock and threads: this program's view of them, whose
// opens of one file share their locks.
Env& posixEnv();
// Another view of the machine, whose locks are its own: for a test that plays a second program
// in this process. Its locks and posixEnv()'s stand in each other's way as two programs' do.
std::unique_ptr<Env> newPosixEnv();

// An Env that passes every call to another one: test Envs derive from it and override only what
// they change.
class ForwardingEnv : public Env {
 public:
  explicit ForwardingEnv(Env& inner) : inner_(inner) {}

  std::unique_ptr<File> openFile(const std::filesystem::path& path, OpenMode mode,
                                 bool lock) override {
    return inner_.openFile(path, mode, lock);
  }
  std::optional<FileIdentity> identityAt(const std::filesystem::path& path,
                                         std::error_code& error) override {
    return inner_.identityAt(path, error);
  }
  bool exists(const std::filesystem::path& path, std::error_code& error) override {
    return inner_.exists(path, error);
  }
  PathKind pathKind(const std::filesystem::path& path, std::error_code& error) override {
    return inner_.pathKind(path, error);
  }
  std::vector<std::string> list(const std::filesystem::path& folder,
                                std::error_code& error) override {
    return inner_.list(folder, error);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to,
              std::error_code& error) override {
    inner_.rename(from, to, error);
  }
  bool remove(const std::filesystem::path& path, std::error_code& error) override {
    return inner_.remove(path, error);
  }
  void makeFolder(const std::filesystem::path& folder, std::error_code& error) override {
    inner_.makeFolder(folder, error);
  }
  void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error) override {
    inner_.copyPermissions(from, to, error);
  }
  bool mayWrite(const std::filesystem::path& path) override { return inner_.mayWrite(path); }
  void syncFolder(const std::filesystem::path& folder) override { inner_.syncFolder(folder); }
  void holdSignals() override { inner_.holdSignals(); }
  void releaseSignals() override { inner_.releaseSignals(); }
  Date today() override { return inner_.today(); }
  void pause(std::chrono::milliseconds time) override { inner_.pause(time); }
  std::future<void> startThread(std::function<void()> work) override {
    return inner_.startThread(std::move(work));
  }

 protected:
  Env& inner() const { return inner_; }

 private:
  Env& inner_;
};

// Holds off the signals that end the program while it lives (Env::holdSignals).
class SignalsHeld {
 public:
  explicit SignalsHeld(Env& env) : env_(env) { env_.holdSignals(); }
  ~SignalsHeld() { env_.releaseSignals(); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  Env& env_;
};

// The holder lock of `openFile`, for its implementations: opens the file at `path` through
// `open` and takes the lock on it, shared for kRead and exclusive otherwise. When the name has
// come to name another file meanwhile (a program that held it renamed a new one into place and
// let go), the lock is of no use: the name is opened again. Throws DataError (kLocked) when
// another program holds the file.
std::unique_ptr<File> openHeld(Env& env, const std::filesystem::path& path, OpenMode mode,
                               const std::function<std::unique_ptr<File>()>& open);

// What the file at `path` is now, nothing when there is none; throws DataError (kIOError)
// naming it when that cannot be told.
std::optional<FileIdentity> identityOf(Env& env, const std::filesystem::path& path);

// Whether `path` exists; throws DataError (kIOError) naming it when that cannot be told.
bool fileExists(Env& env, const std::filesystem::path& path);

// Every byte of the (small) file at `path`, opened without a lock. Throws DataError.
std::string readWholeFile(Env& env, const std::filesystem::path& path);

// Removes the file at `path` where there is one, and lets a failure pass: for leftovers that
// whoever comes next finds and removes again.
void removeQuietly(Env& env, const std::filesystem::path& path);

// Finds `name` + `extension` in `folder`: the upper-case name first, then any entry whose name
// matches ignoring case. Returns the upper-case path when none exists (so messages name it).
std::filesystem::path findFile(Env& env, const std::filesystem::path& folder, std::string_view name,
                               std::string_view extension);

}  // namespace folian::data
