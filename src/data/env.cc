#include "data/env.h"

#include "data/ascii.h"
#include "data/error.h"
#include "data/lock_layout.h"

namespace folian::data {

namespace {

// A name opened and locked this many times running, each time found to name another file by
// the time its lock was taken, is given up on: something renames files there without end, and a
// lock on a file no longer at its name guards nothing.
constexpr int kOpenTries = 8;

}  // namespace

std::unique_ptr<File> openHeld(Env& env, const std::filesystem::path& path, OpenMode mode,
                               const std::function<std::unique_ptr<File>()>& open) {
  const LockKind kind = mode == OpenMode::kRead ? LockKind::kShared : LockKind::kExclusive;
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<File> file = open();
    if (!file->tryLock(lock::kHolderByte, kind)) {
      throw DataError(DataError::Kind::kLocked, path,
                      "is in use by another program (another FOLIAN or folian-admin has it open)");
    }
    if (mode == OpenMode::kCreate) return file;
    const std::optional<FileIdentity> named = identityOf(env, path);
    if (named && named->sameFile(file->identity())) return file;
    if (attempt == kOpenTries) {
      throw DataError(DataError::Kind::kLocked, path,
                      "keeps being replaced by another program (FOLIAN or folian-admin)");
    }
  }
}

std::optional<FileIdentity> identityOf(Env& env, const std::filesystem::path& path) {
  std::error_code error;
  std::optional<FileIdentity> identity = env.identityAt(path, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, path, "cannot look at the file: " + error.message());
  }
  return identity;
}

std::string readWholeFile(Env& env, const std::filesystem::path& path) {
  const std::unique_ptr<File> file = env.openFile(path, OpenMode::kRead, false);
  std::string bytes(static_cast<std::size_t>(file->size()), '\0');
  bytes.resize(file->readSome(0, bytes.data(), bytes.size()));
  return bytes;
}

bool fileExists(Env& env, const std::filesystem::path& path) {
  std::error_code error;
  const bool found = env.exists(path, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, path,
                    "cannot look for the file: " + error.message());
  }
  return found;
}

void removeQuietly(Env& env, const std::filesystem::path& path) {
  std::error_code ignored;
  env.remove(path, ignored);
}

std::filesystem::path findFile(Env& env, const std::filesystem::path& folder, std::string_view name,
                               std::string_view extension) {
  const std::string wanted = upperAscii(name) + upperAscii(extension);
  std::filesystem::path exact = folder / wanted;
  // A folder that cannot be read leaves the upper-case name, which the open that follows
  // reports on.
  std::error_code error;
  if (env.exists(exact, error)) return exact;
  for (const std::string& entry : env.list(folder, error)) {
    if (upperAscii(entry) == wanted) return folder / entry;
  }
  return exact;
}

}  // namespace folian::data
