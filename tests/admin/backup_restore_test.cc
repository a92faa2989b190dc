// folian-admin backup and restore: a catalog and its trash back byte for byte, a damaged or
// foreign archive refused with the folder untouched, and a backup or restore cut off or failing
// at every write, sync, rename and removal: no archive left by a backup that failed, the old
// catalog or the restored one after a restore, never a mix, and check finds it sound.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "admin/backup.h"
#include "admin/maintenance.h"
#include "admin/restore.h"
#include "catalog/catalog.h"
#include "catalog/trash.h"
#include "data/error.h"
#include "data/folder_restore.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"
#include "text/blanks.h"

namespace folian::admin {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::Calls;
using testing::Fault;
using testing::FaultEnv;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

// Every file of a folder by name, with its bytes.
Files folderFiles(const fs::path& dir) {
  Files files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = testing::readBytes(entry.path());
  }
  return files;
}

// Adds a record to the Regular catalog and deletes another into its trash, as the delete form
// does, so the folder holds a trash table too.
void addAndTrash(const fs::path& dir, const std::string& title) {
  data::Table records(dir);
  records.open("REGULAR", {"RTYPE", "RTITLE"});
  records.appendRecord({{catalog::kTitle, title}, {catalog::kType, "NOVEL"}});
  data::Table trash(dir);
  catalog::openTrash(trash, records, catalog::regularCatalog());
  records.goTop();
  catalog::deleteIntoTrashAndPack(records, trash, {{2024, 5, 1}, "14:03:09"});
}

std::vector<std::string> checkLines(const fs::path& dir) {
  return problemLines(checkCatalogs(dir));
}

class BackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initCatalogs(catalog_.path(), true);
    addAndTrash(catalog_.path(), "KEPT IN THE BACKUP");
    original_ = folderFiles(catalog_.path());
    archive_ = work_ / "books.tar.gz";
    backupCatalog(catalog_.path(), archive_, 1714572189);
    // The folder restores are made into holds another catalog, changed since.
    initCatalogs(other_.path(), false);
    addAndTrash(other_.path(), "ONLY IN THE OTHER");
    otherFiles_ = folderFiles(other_.path());
  }

  // Runs `work` in a child that ends when `env`'s fault comes (exit 0); 3 when it ran to its
  // end, 4 when it threw.
  static int inChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        work();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "the child failed: %s\n", error.what());
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir catalog_, other_, work_;
  Files original_, otherFiles_;
  fs::path archive_;
};

TEST_F(BackupRestoreTest, ARestoreGivesBackEveryFileOfTheCatalogAndItsTrash) {
  ASSERT_TRUE(original_.contains("RTRASH.DBF"));
  TempDir fresh;
  const fs::path target = fresh / "new" / "books";
  const RestoreOutcome outcome = restoreCatalog(archive_, target, {1, "20240502-090000"});
  EXPECT_TRUE(outcome.replacedArchive.empty()) << "nothing was replaced";
  EXPECT_TRUE(outcome.problems.empty()) << problemLines(outcome.problems).front();
  EXPECT_EQ(folderFiles(target), original_);
  EXPECT_EQ(outcome.manifest.size(), original_.size());
}

TEST_F(BackupRestoreTest, ARestoreKeepsTheFilesItReplacedInABackupOfTheirOwn) {
  const RestoreOutcome outcome = restoreCatalog(archive_, other_.path(), {1, "20240502-090000"});
  EXPECT_EQ(outcome.replacedArchive, work_ / "folian-replaced-20240502-090000.tar.gz");
  EXPECT_EQ(folderFiles(other_.path()), original_);
  // That backup puts the replaced catalog back.
  TempDir again;
  restoreCatalog(outcome.replacedArchive, again.path(), {1, "20240502-090001"});
  EXPECT_EQ(folderFiles(again.path()), otherFiles_);
}

TEST_F(BackupRestoreTest, AFileTheBackupLacksIsRemovedByTheRestore) {
  TempDir bare;
  initCatalogs(bare.path(), false);
  const fs::path noTrash = work_ / "no-trash.tar.gz";
  backupCatalog(bare.path(), noTrash, 1);
  restoreCatalog(noTrash, other_.path(), {1, "20240502-090000"});
  EXPECT_EQ(folderFiles(other_.path()), folderFiles(bare.path()));
  EXPECT_FALSE(fs::exists(other_ / "RTRASH.DBF"));
}

// Each damaged or foreign archive is refused before anything in the folder is touched.
TEST_F(BackupRestoreTest, ADamagedOrForeignArchiveIsRefusedWithTheFolderUnchanged) {
  const std::string bytes = testing::readBytes(archive_);
  // The archive's files, to be packed again with something wrong.
  TempDir unpacked;
  ASSERT_EQ(
      std::system(("tar xzf " + archive_.string() + " -C " + unpacked.path().string()).c_str()), 0);
  const auto repack = [&](const std::string& name,
                          const std::function<void(const fs::path&)>& spoil) {
    TempDir copy;
    fs::copy(unpacked.path(), copy.path(), fs::copy_options::recursive);
    spoil(copy.path());
    const fs::path out = work_ / name;
    const std::string command = "cd " + copy.path().string() + " && tar czf " + out.string() + " *";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  };
  struct Case {
    std::string name;
    fs::path archive;
    std::string said;  // what the refusal says ("|" between words of which one is said)
  };
  std::string flipped = bytes;
  flipped[flipped.size() / 2] ^= 0x10;
  std::vector<Case> cases = {
      {"one byte of the archive changed", work_ / "flipped.tar.gz",
       "damaged or cut off|differs from its SHA-256"},
      {"cut off", work_ / "short.tar.gz", "damaged or cut off"},
      {"one byte of a file changed",
       repack("changed.tar.gz",
              [](const fs::path& dir) {
                std::string table = testing::readBytes(dir / "REGULAR.DBF");
                table[table.size() - 10] ^= 1;
                testing::writeBytes(dir / "REGULAR.DBF", table);
              }),
       "REGULAR.DBF differs from its SHA-256"},
      {"one file missing",
       repack("missing.tar.gz", [](const fs::path& dir) { fs::remove(dir / "RTYPE.NTX"); }),
       "RTYPE.NTX is missing"},
      {"one file added",
       repack("added.tar.gz",
              [](const fs::path& dir) { testing::writeBytes(dir / "NOTES.TXT", "hello"); }),
       "NOTES.TXT is not in its manifest"},
      {"a foreign tar",
       repack("foreign.tar.gz",
              [](const fs::path& dir) { fs::remove(dir / "folian-backup.manifest"); }),
       "holds no folian-backup.manifest"},
      {"not gzip", work_ / "plain.tar", "not a tar archive compressed with gzip"},
  };
  testing::writeBytes(cases[0].archive, flipped);
  testing::writeBytes(cases[1].archive, bytes.substr(0, bytes.size() - 100));
  ASSERT_EQ(std::system(("tar cf " + (work_ / "plain.tar").string() + " -C " +
                         unpacked.path().string() + " .")
                            .c_str()),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      restoreCatalog(c.archive, other_.path(), {1, "20240502-090000"});
      ADD_FAILURE() << "restored";
    } catch (const data::DataError& error) {
      const std::string what = error.what();
      const std::size_t bar = c.said.find('|');
      EXPECT_TRUE(
          what.find(c.said.substr(0, bar)) != std::string::npos ||
          (bar != std::string::npos && what.find(c.said.substr(bar + 1)) != std::string::npos))
          << what;
      EXPECT_EQ(error.remedy(), data::DataError::Remedy::kNone);
    }
    EXPECT_EQ(folderFiles(other_.path()), otherFiles_) << "the folder is left as it was";
    EXPECT_FALSE(fs::exists(work_ / "folian-replaced-20240502-090000.tar.gz"));
  }
}

TEST_F(BackupRestoreTest, ARestoreIsRefusedWhileAnotherProgramHoldsTheCatalog) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    data::Table held(other_.path());
    held.hold("REGULAR", {"RTYPE", "RTITLE"});
    char go = 1;
    (void)!::write(ready[1], &go, 1);
    (void)!::read(release[0], &go, 1);
    ::_exit(0);
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  EXPECT_THROW(
      {
        try {
          restoreCatalog(archive_, other_.path(), {1, "20240502-090000"});
        } catch (const data::DataError& error) {
          EXPECT_EQ(error.kind(), data::DataError::Kind::kLocked) << error.what();
          throw;
        }
      },
      data::DataError);
  (void)!::write(release[1], &go, 1);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(folderFiles(other_.path()), otherFiles_);
}

// After a restore was cut off: once the catalog is opened, the folder holds the old catalog or
// the restored one; returns true for the restored one.
bool settledToEither(const fs::path& dir, const Files& before, const Files& after,
                     const std::string& when) {
  if (fs::exists(data::restoreJournalPath(dir))) {
    const std::vector<std::string> lines = checkLines(dir);
    EXPECT_TRUE(!lines.empty() &&
                lines.front().find("a restore of the catalog was cut off") != std::string::npos)
        << when << ": check names the cut-off restore";
  }
  {
    data::Table table(dir);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
  }
  const Files now = folderFiles(dir);
  EXPECT_TRUE(now == before || now == after) << when << ": a mix of the old and the restored";
  EXPECT_TRUE(checkLines(dir).empty()) << when << ": " << checkLines(dir).front();
  return now == after;
}

TEST_F(BackupRestoreTest, ARestoreKilledAtAnyCallLeavesTheOldCatalogOrTheRestoredOne) {
  // Killed before each call that changes a file or a folder, and inside each write.
  const Calls changes = Call::kWrite | Call::kSync | Call::kRename | Call::kRemove |
                        Call::kSyncFolder | Call::kTruncate;
  for (const auto& [kinds, fault] :
       {std::pair<Calls, Fault>{changes, Fault::kExit}, {Call::kWrite, Fault::kTornExit}}) {
    int cut = 0;
    for (int at = 1;; ++at) {
      SCOPED_TRACE("killed at call " + std::to_string(at));
      TempDir dir, work;
      fs::copy(other_.path(), dir.path(), fs::copy_options::recursive);
      fs::copy_file(archive_, work / "books.tar.gz");
      const int code = inChild([&, kinds = kinds, fault = fault] {
        FaultEnv env(data::posixEnv(), {kinds, at, fault});
        restoreCatalog(work / "books.tar.gz", dir.path(), {1, "20240502-090000"}, env);
      });
      ASSERT_TRUE(code == 0 || code == 3) << "the child ended with " << code;
      // The backup of the replaced files beside the archive is no part of the folder.
      const bool restored = settledToEither(dir.path(), otherFiles_, original_, "killed");
      if (code == 3) {
        EXPECT_TRUE(restored);
        break;
      }
      ++cut;
    }
    EXPECT_GE(cut, 10);
  }
}

TEST_F(BackupRestoreTest, ARestoreFailingAtAnyWriteLeavesTheOldCatalog) {
  for (int error : {ENOSPC, EIO}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at write " + std::to_string(at));
      TempDir dir, work;
      fs::copy(other_.path(), dir.path(), fs::copy_options::recursive);
      fs::copy_file(archive_, work / "books.tar.gz");
      FaultEnv env(data::posixEnv(), {Call::kWrite | Call::kSync, at, Fault::kFail, error});
      try {
        restoreCatalog(work / "books.tar.gz", dir.path(), {1, "20240502-090000"}, env);
        EXPECT_EQ(folderFiles(dir.path()), original_);
        break;
      } catch (const data::DataError& failure) {
        EXPECT_NE(std::string(failure.what()).find(std::strerror(error)), std::string::npos)
            << failure.what();
      }
      EXPECT_EQ(folderFiles(dir.path()), otherFiles_) << "the old catalog, and nothing beside it";
    }
  }
}

TEST_F(BackupRestoreTest, ABackupKilledOrFailingAtAnyWriteLeavesNoArchive) {
  const Calls kinds = Call::kWrite | Call::kSync | Call::kRename | Call::kSyncFolder;
  for (int at = 1;; ++at) {
    SCOPED_TRACE("killed at call " + std::to_string(at));
    const fs::path out = work_ / "killed.tar.gz";
    const int code = inChild([&] {
      FaultEnv env(data::posixEnv(), {kinds, at, Fault::kExit});
      backupCatalog(catalog_.path(), out, 1, env);
    });
    ASSERT_TRUE(code == 0 || code == 3) << "the child ended with " << code;
    EXPECT_EQ(folderFiles(catalog_.path()), original_) << "a backup changes nothing";
    if (code == 3) {
      EXPECT_NO_THROW(restoreCatalog(out, (work_ / "check").string(), {1, "x"}));
      break;
    }
    // The rename is the last call that may be cut off before the archive is whole; what is
    // left before it is the temporary only.
    if (fs::exists(out)) {
      EXPECT_NO_THROW(restoreCatalog(out, work_ / ("from-" + std::to_string(at)), {1, "x"}))
          << "an archive left is a whole backup";
      fs::remove(out);
    }
    fs::remove(work_ / "killed.tar.gz.partial");
  }
  for (int error : {ENOSPC, EIO}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(std::strerror(error)) + " at call " + std::to_string(at));
      const fs::path out = work_ / "failed.tar.gz";
      FaultEnv env(data::posixEnv(), {kinds, at, Fault::kFail, error});
      try {
        backupCatalog(catalog_.path(), out, 1, env);
        fs::remove(out);
        break;
      } catch (const data::DataError&) {
      }
      EXPECT_FALSE(fs::exists(out)) << "a backup that failed leaves no archive";
      EXPECT_FALSE(fs::exists(work_ / "failed.tar.gz.partial"));
    }
  }
}

TEST_F(BackupRestoreTest, AnUnsoundCatalogIsBackedUpWithCheckSProblems) {
  std::string index = testing::readBytes(catalog_ / "RTITLE.NTX");
  index.resize(index.size() - 1024);
  testing::writeBytes(catalog_ / "RTITLE.NTX", index);
  const BackupOutcome outcome = backupCatalog(catalog_.path(), work_ / "unsound.tar.gz", 1);
  EXPECT_EQ(problemLines(outcome.problems), checkLines(catalog_.path()));
  EXPECT_FALSE(outcome.problems.empty());
  TempDir back;
  const RestoreOutcome restored = restoreCatalog(work_ / "unsound.tar.gz", back.path(), {1, "x"});
  EXPECT_EQ(folderFiles(back.path()), folderFiles(catalog_.path()));
  EXPECT_EQ(problemLines(restored.problems), problemLines(checkCatalogs(back.path())));
  EXPECT_FALSE(restored.problems.empty());
}

// The live titles of the Regular catalog, sorted, on one line.
std::string titleLine(data::Table& table) {
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  std::string line;
  for (; !table.eof(); table.skip()) {
    line += std::string(text::withoutTrailingBlanks(table.field(catalog::kTitle))) + "|";
  }
  return line;
}

std::string titleLine(const fs::path& dir) {
  data::Table table(dir);
  return titleLine(table);
}

// Another process holds the catalog as FOLIAN does and adds and deletes records while backups
// are taken: each backup restores to a sound catalog that is the catalog as it stood between two
// of the writer's writes. (A write that waits for a backup's readers' locks longer than a writer
// waits is refused, and tried again.)
TEST_F(BackupRestoreTest, ABackupBesideAWriterIsTheCatalogBetweenTwoOfItsWrites) {
  const fs::path log = work_ / "states.log";
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::FILE* states = std::fopen(log.c_str(), "w");
    const auto retrying = [](const std::function<void()>& work) {
      for (;;) {
        try {
          work();
          return;
        } catch (const data::DataError& error) {
          if (error.kind() != data::DataError::Kind::kLocked) throw;
          ::usleep(500);
        }
      }
    };
    try {
      // The catalog held for the whole run, as FOLIAN holds it.
      data::Table table(catalog_.path());
      table.hold("REGULAR", {"RTYPE", "RTITLE"});
      // Between two writes, the catalog is what it logs.
      const auto logState = [&] {
        std::fprintf(states, "%s\n", titleLine(table).c_str());
        std::fflush(states);
      };
      logState();
      for (int i = 0; i < 60; ++i) {
        retrying([&] {
          table.open("REGULAR", {"RTYPE", "RTITLE"});
          table.appendRecord(
              {{catalog::kTitle, "W" + std::to_string(i)}, {catalog::kType, "TEXT"}});
        });
        logState();
        if (i % 3 != 2) continue;
        retrying([&] {
          table.open("REGULAR", {"RTYPE", "RTITLE"});
          table.locate(catalog::kTitle, "W" + std::to_string(i - 1));
          if (!table.eof()) table.deleteRecord();
        });
        logState();
        retrying([&] { table.pack(); });
        logState();
      }
    } catch (const std::exception& error) {
      const auto* failure = dynamic_cast<const data::DataError*>(&error);
      std::fprintf(stderr, "the writer failed (kind %d): %s\n",
                   failure ? static_cast<int>(failure->kind()) : -1, error.what());
      ::_exit(4);
    }
    ::_exit(3);
  }
  std::vector<std::string> restored;
  for (int taken = 0; restored.size() < 8 && taken < 2000; ++taken) {
    const fs::path out = work_ / ("beside-" + std::to_string(taken) + ".tar.gz");
    try {
      backupCatalog(catalog_.path(), out, 1);
    } catch (const data::DataError& error) {
      ASSERT_EQ(error.kind(), data::DataError::Kind::kLocked) << error.what();
      ASSERT_FALSE(fs::exists(out));
      continue;
    }
    const fs::path back = work_ / ("restored-" + std::to_string(taken));
    const RestoreOutcome outcome = restoreCatalog(out, back, {1, std::to_string(taken)});
    EXPECT_TRUE(outcome.problems.empty()) << problemLines(outcome.problems).front();
    restored.push_back(titleLine(back));
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the writer ran to its end";
  const std::string states = testing::readBytes(log);
  EXPECT_GE(restored.size(), 2u) << "backups were taken beside the writer";
  EXPECT_GE(std::set<std::string>(restored.begin(), restored.end()).size(), 2u)
      << "the backups were taken at different moments of the writer's run";
  for (const std::string& picture : restored) {
    EXPECT_NE(states.find(picture + "\n"), std::string::npos)
        << "a backup holds no state of the catalog between two writes: " << picture;
  }
}

}  // namespace
}  // namespace folian::admin
