#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "data/env.h"

namespace folian::data {

// An Env whose files and folders are held in memory, for tests and fuzzing. Files behave as on
// a disk (writing past the end extends a file with zeros; locks conflict as flock's do, one
// File to one lock) and paths name the same file however they are spelt ("./A" is "A").
//
// It keeps apart what was made durable: a file's bytes as of its last sync, a folder's entries
// as of its last syncFolder. cutPower() drops everything else, as a power cut does, so a test
// can cut the power after any call and see what the engine finds when it opens the files again.
//
// Threads run at once on the calling thread, so the order of every call is the same from run to
// run; the clock reads the date it is given. A File it opened keeps working after the MemoryEnv
// is gone. Not for use from several threads at once.
class MemoryEnv final : public Env {
 public:
  explicit MemoryEnv(Date today = {2000, 1, 1});
  MemoryEnv(const MemoryEnv&) = delete;
  MemoryEnv& operator=(const MemoryEnv&) = delete;

  std::unique_ptr<File> openFile(const std::filesystem::path& path, OpenMode mode,
                                 bool lock) override;
  bool exists(const std::filesystem::path& path, std::error_code& error) override;
  PathKind pathKind(const std::filesystem::path& path, std::error_code& error) override;
  std::vector<std::string> list(const std::filesystem::path& folder,
                                std::error_code& error) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to,
              std::error_code& error) override;
  bool remove(const std::filesystem::path& path, std::error_code& error) override;
  void makeFolder(const std::filesystem::path& folder, std::error_code& error) override;
  void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& error) override;
  bool mayWrite(const std::filesystem::path&) override { return true; }
  void syncFolder(const std::filesystem::path& folder) override;
  // No signals reach files held in memory.
  void holdSignals() override {}
  void releaseSignals() override {}
  Date today() override { return today_; }
  // Runs `work` at once, on the calling thread.
  std::future<void> startThread(std::function<void()> work) override;

  void setToday(const Date& today) { today_ = today; }
  // Puts a file holding `bytes` at `path` (and the folders above it), durable as if it had been
  // written, synced and its folder synced. Replaces a file that was there.
  void setFile(const std::filesystem::path& path, std::string bytes);
  // The bytes the file at `path` holds now; throws DataError (kNotFound) when there is none.
  const std::string& fileBytes(const std::filesystem::path& path) const;
  // The bytes `file` holds now. REQUIRES: a MemoryEnv opened `file`.
  static const std::string& bytesOf(const File& file);

  // A power cut: each file is left with the bytes of its last sync (empty when it was never
  // synced), each folder with the entries of its last syncFolder (a file created or renamed
  // into it since is gone, one removed or renamed away since is back), and no lock is held.
  // Every File opened before the cut refuses every call after it.
  void cutPower();

 private:
  struct Node;
  struct Disk;
  class HeldFile;
  std::shared_ptr<Node> fileAt(const std::string& key) const;
  bool isFolder(const std::string& key) const;

  Date today_;
  // The files and folders, shared with the Files opened.
  std::shared_ptr<Disk> disk_;
};

}  // namespace folian::data
