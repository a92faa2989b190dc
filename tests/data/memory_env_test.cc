// The in-memory Env the engine's tests run on: files and folders as on a disk, and a power cut
// that keeps only what was made durable.
#include "data/memory_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/error.h"

namespace folian::data {
namespace {

void write(File& file, std::uint64_t at, std::string_view bytes) {
  file.writeAt(at, bytes.data(), bytes.size());
}

bool exists(MemoryEnv& env, const std::filesystem::path& path) {
  std::error_code error;
  return env.exists(path, error);
}

std::vector<std::string> names(MemoryEnv& env, const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::string> found = env.list(folder, error);
  std::sort(found.begin(), found.end());
  return found;
}

// A file's bytes as of its last sync survive the cut; what was written, grown or cut off since
// is lost, and a file never synced is left empty.
TEST(MemoryEnvTest, APowerCutLeavesEachFileAsItsLastSyncLeftIt) {
  MemoryEnv env;
  std::error_code error;
  env.makeFolder("/d", error);
  env.syncFolder("/");
  const auto synced = env.openFile("/d/SYNCED", OpenMode::kCreate, false);
  write(*synced, 0, "ABCDEFGH");
  synced->sync();
  write(*synced, 2, "xx");
  write(*synced, 8, "GROWN");
  const auto cut = env.openFile("/d/CUT", OpenMode::kCreate, false);
  write(*cut, 0, "0123456789");
  cut->sync();
  cut->truncate(4);
  const auto never = env.openFile("/d/NEVER", OpenMode::kCreate, false);
  write(*never, 0, "NOT SYNCED");
  env.syncFolder("/d");
  ASSERT_EQ(env.fileBytes("/d/SYNCED"), "ABxxEFGHGROWN");

  env.cutPower();
  EXPECT_EQ(env.fileBytes("/d/SYNCED"), "ABCDEFGH");
  EXPECT_EQ(env.fileBytes("/d/CUT"), "0123456789");
  EXPECT_EQ(env.fileBytes("/d/NEVER"), "");
}

// A folder keeps the entries of its last sync: a file created, renamed in or made since is gone
// (its bytes synced or not), one removed or renamed away since is back; other folders' syncs do
// not count for it.
TEST(MemoryEnvTest, APowerCutLeavesEachFolderAsItsLastSyncLeftIt) {
  MemoryEnv env;
  env.setFile("/d/OLD", "old bytes");      // durable, entry and all
  env.setFile("/d/REMOVED", "removed");    // removed below, folder not synced
  env.setFile("/d/MOVED", "moved bytes");  // renamed below, folder not synced
  std::error_code error;
  const auto created = env.openFile("/d/CREATED", OpenMode::kCreate, false);
  write(*created, 0, "synced bytes, unsynced entry");
  created->sync();
  EXPECT_TRUE(env.remove("/d/REMOVED", error));
  env.rename("/d/MOVED", "/d/NEW", error);
  ASSERT_FALSE(error);
  env.makeFolder("/d/sub", error);
  env.setFile("/e/ELSEWHERE", "x");
  env.syncFolder("/e");
  ASSERT_EQ(names(env, "/d"), (std::vector<std::string>{"CREATED", "NEW", "OLD", "sub"}));

  env.cutPower();
  EXPECT_EQ(names(env, "/d"), (std::vector<std::string>{"MOVED", "OLD", "REMOVED"}));
  EXPECT_EQ(env.fileBytes("/d/MOVED"), "moved bytes");
  EXPECT_EQ(env.fileBytes("/d/REMOVED"), "removed");
  EXPECT_FALSE(exists(env, "/d/sub"));

  // The same changes with the folder synced after them all stay.
  env.rename("/d/MOVED", "/d/NEW", error);
  env.remove("/d/REMOVED", error);
  env.syncFolder("/d");
  env.cutPower();
  EXPECT_EQ(names(env, "/d"), (std::vector<std::string>{"NEW", "OLD"}));
  EXPECT_EQ(env.fileBytes("/d/NEW"), "moved bytes");
}

// The Files opened before a cut belong to processes the cut ended: every call of theirs fails,
// and their locks are gone.
TEST(MemoryEnvTest, FilesOpenedBeforeACutRefuseEveryCallAndHoldNoLock) {
  MemoryEnv env;
  env.setFile("T", "table");
  const auto held = env.openFile("T", OpenMode::kReadWrite, true);
  EXPECT_THROW(env.openFile("T", OpenMode::kRead, true), DataError);
  env.cutPower();
  char byte = 0;
  EXPECT_THROW(held->readAt(0, &byte, 1), DataError);
  EXPECT_THROW(write(*held, 0, "X"), DataError);
  EXPECT_THROW(held->sync(), DataError);
  EXPECT_NO_THROW(env.openFile("T", OpenMode::kReadWrite, true));
  EXPECT_EQ(env.fileBytes("T"), "table");
}

// Locks conflict as flock's do, one File to one lock: shared ones together, an exclusive one
// alone; each goes with its File.
TEST(MemoryEnvTest, LocksConflictAsOnADisk) {
  MemoryEnv env;
  env.setFile("./A.DBF", "a");
  {
    const auto reader = env.openFile("A.DBF", OpenMode::kRead, true);
    EXPECT_NO_THROW(env.openFile("A.DBF", OpenMode::kRead, true));
    try {
      env.openFile("A.DBF", OpenMode::kReadWrite, true);
      FAIL() << "locked for writing under a reader";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kLocked);
    }
    EXPECT_NO_THROW(env.openFile("A.DBF", OpenMode::kReadWrite, false));
  }
  const auto writer = env.openFile("A.DBF", OpenMode::kReadWrite, true);
  EXPECT_THROW(env.openFile("A.DBF", OpenMode::kRead, true), DataError);
}

TEST(MemoryEnvTest, OpensAsADiskDoes) {
  MemoryEnv env;
  env.setFile("/d/A", "abc");
  const auto expectKind = [&](const std::filesystem::path& path, OpenMode mode,
                              DataError::Kind kind) {
    try {
      env.openFile(path, mode, false);
      ADD_FAILURE() << path << " opened";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), kind) << path << ": " << error.what();
    }
  };
  expectKind("/d/MISSING", OpenMode::kRead, DataError::Kind::kNotFound);
  expectKind("/d/A", OpenMode::kCreate, DataError::Kind::kIOError);  // already exists
  expectKind("/nofolder/B", OpenMode::kCreate, DataError::Kind::kNotFound);
  expectKind("/d", OpenMode::kRead, DataError::Kind::kIOError);
  const auto reader = env.openFile("/d/./A", OpenMode::kRead, false);
  EXPECT_THROW(write(*reader, 0, "x"), DataError);  // opened for reading
  const auto file = env.openFile("/d/A", OpenMode::kReadWrite, false);
  write(*file, 5, "f");  // past the end: zeros between
  EXPECT_EQ(env.fileBytes("/d/A"), std::string("abc\0\0f", 6));
  EXPECT_EQ(reader->size(), 6u);
}

}  // namespace
}  // namespace folian::data
