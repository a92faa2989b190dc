// Writes that fail or are cut off: packs killed at each step and each write, full disks, and
// a second program opening a table in use.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "admin/maintenance.h"
#include "data/dbf.h"
#include "data/error.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "support/fault_env.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"
#include "table_entries.h"

namespace folian::data {
namespace {

using testing::Call;
using testing::Fault;
using testing::readBytes;
using testing::TempDir;

// The counts in the tests follow from this 30: records 0, 3, ..., 27 are deleted, which makes 10,
// so 20 stay live. Changing it means changing every 20u, 21u and 30u below.
constexpr int kRecords = 30;

// BOOKS with 30 records, every third one marked deleted, and `indexes` over TYPE and TITLE.
class TableSafetyTest : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  void SetUp() override { build(dir_.path()); }

  // Index files are built over the still empty table and then opened with it, so their entries
  // come from the table's own upkeep during the appends and replaces, not from a bulk build.
  void build(const std::filesystem::path& dir, int titleWidth = 20) {
    testing::createTable(dir, "BOOKS", {{"TITLE", 'C', titleWidth}, {"TYPE", 'C', 8}});
    for (const std::string& index : GetParam()) {
      DbfFile dbf = DbfFile::open(posixEnv().openFile(dir / "BOOKS.DBF", OpenMode::kRead, false));
      auto out = posixEnv().openFile(dir / (index + ".NTX"), OpenMode::kCreate, false);
      // Any index name other than BTYPE is keyed on TITLE; entriesFromTable makes the same choice
      // and has to stay in step with this line.
      buildIndexFile(*out, dbf, *dbf.findField(index == "BTYPE" ? "TYPE" : "TITLE"));
    }
    Table table(dir);
    table.open("BOOKS", GetParam());
    for (int i = 0; i < kRecords; ++i) {
      table.appendBlank();
      // 7 and 30 share no factor, so the numbers 100 to 129 come up once each and out of order: i
      // = 0, 1, 2 give 100, 107, 114. TITLE 107 is thus a live record, which the replace test
      // looks up.
      table.replace("TITLE", "TITLE " + std::to_string(100 + (i * 7) % kRecords));
      table.replace("TYPE", i % 2 ? "NOVEL" : "TEXT");
      if (i % 3 == 0) table.deleteRecord();
    }
  }

  // Every file of the folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      files[entry.path().filename().string()] = readBytes(entry.path());
    }
    return files;
  }

  // Clearing the folder first matters: a journal or temporary left by the previous round would
  // otherwise be picked up by the next open.
  void restore(const std::map<std::string, std::string>& files) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) testing::writeBytes(dir_ / name, bytes);
  }

  // The live titles in the controlling order after opening the table afresh.
  std::multiset<std::string> liveTitles() const {
    // This open is also what settles an interrupted pack, so after a kill the tests call
    // liveTitles before they look at the header count or at leftover files.
    Table table(dir_.path());
    table.open("BOOKS", GetParam());
    std::multiset<std::string> titles;
    // The walk starts where open leaves the table, on the first live record. The multiset sorts
    // what it is given, so two results compare by which titles occur and how often, not by walk
    // order.
    for (; !table.eof(); table.skip()) titles.insert(table.field("TITLE"));
    EXPECT_EQ(table.countAll(), titles.size());
    for (const std::string& index : GetParam()) {
      const auto report = testing::walkNtx(readBytes(dir_ / (index + ".NTX")));
      EXPECT_TRUE(report.problems.empty()) << index << "\n" << testing::describe(report);
      // Index entries are compared with all records on disk, the ones marked deleted included, so
      // before a pack an index holds 30 entries although 20 titles are live.
      EXPECT_EQ(report.entries, entriesFromTable(index)) << index;
    }
    return titles;
  }

  // Reads the low two bytes of the little-endian record count at offset 4 of the DBF header,
  // enough up to 65535. The casts keep a byte above 7Fh from being sign-extended. Deleted records
  // count too: 30 before a pack, 20 after.
  std::uint32_t headerCount() const {
    const std::string bytes = readBytes(dir_ / "BOOKS.DBF");
    return static_cast<std::uint8_t>(bytes[4]) | static_cast<std::uint8_t>(bytes[5]) << 8;
  }

  // Runs `pack` in a child process and returns how it ended (waitpid status).
  template <typename Pack>
  int inChild(Pack&& pack) const {
    // The child reports through its exit status: 3 when `pack` returned, 4 when anything was
    // thrown. It leaves by _exit, so it does not run on into the rest of the test program or its
    // exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        Table table(dir_.path());
        table.open("BOOKS", GetParam());
        pack(table);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  // The entries `index` must hold: one per record of the table on disk, in index order.
  std::vector<testing::WalkedEntry> entriesFromTable(const std::string& index) const {
    // The qualifier is required: inside the class the bare name finds this method itself.
    return testing::entriesFromTable(dir_ / "BOOKS.DBF", index == "BTYPE" ? "TYPE" : "TITLE");
  }

  // The pattern covers both the pack's journal (BOOKS.DBF.pack-journal) and its temporaries
  // (BOOKS.DBF.pack-new).
  void expectNoLeftovers() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".pack-"), std::string::npos) << name;
    }
  }

  TempDir dir_;
};

TEST_P(TableSafetyTest, APackKilledAfterAnyStepLeavesEveryCommittedRecord) {
  const auto before = snapshot();
  const std::multiset<std::string> expected = liveTitles();
  ASSERT_EQ(expected.size(), 20u);
  // These names must match what pack passes to its hook. For a name that is not reported the child
  // would finish with status 3, and the WIFSIGNALED check fails.
  std::vector<std::string> steps = {"journal started", "table written",     "temporaries synced",
                                    "committed",       "renamed BOOKS.DBF", "done"};
  for (const std::string& index : GetParam()) steps.push_back("renamed " + index + ".NTX");
  for (const std::string& step : steps) {
    restore(before);
    const int status = inChild([&](Table& table) {
      table.setPackStepHook([&](std::string_view at) {
        // SIGKILL cannot be caught and runs no destructors, so the files stay exactly as they were
        // at this step.
        if (at == step) ::raise(SIGKILL);
      });
      table.pack();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << step;
    EXPECT_EQ(liveTitles(), expected) << step;
    // Commit is the dividing line: killed before it, the next open must go back to the 30 old
    // records; killed at it or later, the open must finish the renames and show 20.
    const bool committed =
        step != "journal started" && step != "table written" && step != "temporaries synced";
    EXPECT_EQ(headerCount(), committed ? 20u : 30u) << step;
    expectNoLeftovers();
  }
}

TEST_P(TableSafetyTest, APackKilledInTheMiddleOfAnyWriteLeavesEveryCommittedRecord) {
  const auto before = snapshot();
  const std::multiset<std::string> expected = liveTitles();
  int killedAt = 0;
  for (int write = 1;; ++write) {
    restore(before);
    // The child works on its own copy of this counter after the fork, so the count here stays
    // untouched; the exit status is what tells the loop whether the fault struck.
    testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, Fault::kTornExit});
    const int status = inChild([&](Table& table) {
      // Switched after the table is open, so write 1 is the first write of the pack itself.
      table.useEnv(counter);
      table.pack();
    });
    ASSERT_TRUE(WIFEXITED(status)) << write;
    EXPECT_EQ(liveTitles(), expected) << "killed at write " << write;
    expectNoLeftovers();
    // Tested after the checks above, so the files of the pack that ran to its end are checked as
    // well.
    if (WEXITSTATUS(status) == 3) break;  // the pack finished before that write
    // The torn write ends the child with status 0; a 4 here would mean that the pack threw
    // instead.
    ASSERT_EQ(WEXITSTATUS(status), 0) << write;
    killedAt = write;
  }
  // Guards against an empty pass: if the fault did not strike at all, the first round would end
  // with status 3 and killedAt would still be 0.
  EXPECT_GE(killedAt, 3);
}

TEST_P(TableSafetyTest, AFullDiskDuringAPackLeavesTheOldFilesAndSaysSo) {
  const auto before = snapshot();
  for (int write = 1;; ++write) {
    // There is no restore in this loop: each failed pack must leave the files equal to `before`,
    // and that is the starting point of the next round.
    testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, Fault::kTornFail});
    Table table(dir_.path(), counter);
    table.open("BOOKS", GetParam());
    try {
      table.pack();
      // Success before the fourth round would mean that fewer than three writes of the pack had
      // been made to fail.
      EXPECT_GT(write, 3);
      break;
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kIOError) << write;
      const std::string message = error.what();
      EXPECT_NE(message.find("unchanged"), std::string::npos) << message;
      EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
    EXPECT_EQ(snapshot(), before) << "failed at write " << write;
    // The table stays open and usable as it was.
    EXPECT_EQ(table.countAll(), 20u);
  }
  EXPECT_EQ(headerCount(), 20u);
}

TEST_P(TableSafetyTest, APackKeepsThePermissionsOfEachFile) {
  namespace fs = std::filesystem;
  std::vector<std::string> files = {"BOOKS.DBF"};
  for (const std::string& index : GetParam()) files.push_back(index + ".NTX");
  // The table gets mode 0640 and the indexes after it 0644, so an index that took over the table's
  // mode would show.
  fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  for (const std::string& name : files) {
    fs::permissions(dir_ / name, perms, fs::perm_options::replace);
    perms |= fs::perms::others_read;  // each file its own
  }
  Table table(dir_.path());
  table.open("BOOKS", GetParam());
  table.pack();
  // Starts over from the same value so that the loop below replays the sequence of modes set
  // above.
  perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  for (const std::string& name : files) {
    EXPECT_EQ(fs::status(dir_ / name).permissions(), perms) << name;
    perms |= fs::perms::others_read;
  }
  EXPECT_EQ(headerCount(), 20u);
}

TEST_P(TableSafetyTest, AJournalMovesOnlyThePacksOwnTemporaries) {
  const auto before = snapshot();
  testing::writeBytes(dir_ / "OTHER", "not a table");
  // Although the journal ends in a commit line, neither rename may happen: the first source is not
  // a temporary of the pack, and the second target lies outside the folder.
  testing::writeBytes(dir_ / "BOOKS.DBF.pack-journal",
                      "OTHER\tBOOKS.DBF\nBOOKS.DBF.pack-new\t../BOOKS.DBF\ncommit\n");
  // The temporary has to exist, or the second rename would have nothing to move and the test would
  // prove nothing.
  testing::writeBytes(dir_ / "BOOKS.DBF.pack-new", "not a table either");
  Table table(dir_.path());
  table.open("BOOKS", GetParam());  // the journal lists nothing it may rename: it is cleared
  EXPECT_EQ(table.countAll(), 20u);
  table.close();
  // Whether open cleared this file or left it is not tested; remove accepts a missing file.
  std::filesystem::remove(dir_ / "BOOKS.DBF.pack-new");
  auto after = snapshot();
  EXPECT_EQ(after["OTHER"], "not a table");
  after.erase("OTHER");
  // `before` holds no journal, so equality also shows that the journal is gone.
  EXPECT_EQ(after, before);
}

TEST(TablePackTest, AFullTmpfsDuringAPackLeavesTheOldFiles) {
  TempDir mountPoint;
  // Mounting takes privileges that an ordinary user may lack, in which case the test is skipped.
  if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Destruction order does the work: tables declared later close first, then the mount goes, then
  // TempDir removes its folder. An open file would keep the mount busy.
  struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mountPoint.path()};
  // A table that fills most of the 64 KiB, so a packed copy cannot fit beside it.
  testing::createTable(mountPoint.path(), "BOOKS", {{"TITLE", 'C', 250}, {"TYPE", 'C', 8}});
  {
    // A record takes 1 + 250 + 8 = 259 bytes, so 200 of them fill 51,800 of the 65,536 bytes. The
    // 199 that a pack keeps need 51,541 more.
    Table table(mountPoint.path());
    table.open("BOOKS");
    for (int i = 0; i < 200; ++i) {
      table.appendBlank();
      table.replace("TITLE", "TITLE " + std::to_string(i));
      if (i == 0) table.deleteRecord();
      // The write journal's run of steps is kept short: the disk has no room for it to grow.
      if (i % 8 == 7) table.sync();
    }
  }
  const std::string before = readBytes(mountPoint / "BOOKS.DBF");
  Table table(mountPoint.path());
  table.open("BOOKS");
  try {
    table.pack();
    // FAIL returns from the test at once, so the checks after the handler run just when the pack
    // threw.
    FAIL() << "the pack fitted";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("unchanged"), std::string::npos) << error.what();
  }
  table.close();
  EXPECT_EQ(readBytes(mountPoint / "BOOKS.DBF"), before);
  // One entry means BOOKS.DBF alone: no journal and no half-written temporary remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mountPoint.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The folder's files with the tables' update dates blanked: a failed write may have dated the
// table before it failed.
std::map<std::string, std::string> undated(std::map<std::string, std::string> files) {
  for (auto& [name, bytes] : files) {
    // Bytes 1 to 3 of a DBF header hold the date of last update. Three blanks replace three bytes,
    // so later offsets stay put.
    if (name.ends_with(".DBF")) bytes.replace(1, 3, "   ");
  }
  return files;
}

// A full disk at any write of an append or a replace: the write fails and every file is as it
// was (no journal left), or the write is whole (written again in place where it failed there).
TEST_P(TableSafetyTest, AFullDiskDuringAnAppendOrAReplaceLeavesEveryFileAsItWasOrTheWriteWhole) {
  // `original` keeps the real dates for restoring; `before` is the blanked copy used for
  // comparing.
  const auto original = snapshot();
  const auto before = undated(original);
  for (const bool append : {true, false}) {
    int failed = 0;
    for (int write = 1;; ++write) {
      restore(original);
      const std::string when =
          std::string(append ? "append" : "replace") + " failed at write " + std::to_string(write);
      testing::FaultEnv counter(posixEnv(), {Call::kWrite, write, Fault::kTornFail});
      bool threw = false;
      {
        Table table(dir_.path(), counter);
        table.open("BOOKS", GetParam());
        try {
          if (append) {
            table.appendBlank();
          } else {
            table.locate("TITLE", "TITLE 107");
            ASSERT_FALSE(table.eof());
            // The new title changes the record's key, so with BTITLE open the replace has to
            // update the index as well as the table.
            table.replace("TITLE", "A NEW TITLE");
          }
        } catch (const DataError& error) {
          threw = true;
          EXPECT_NE(std::string(error.what()).find("No space left"), std::string::npos)
              << when << ": " << error.what();
        }
      }
      // Fewer writes than `write` means that the fault did not strike, so all write positions of
      // this operation have been tried.
      if (counter.count(Call::kWrite) < write) break;
      const auto after = undated(snapshot());
      // A fault that struck without an exception falls through to the checks below, which demand
      // the complete result.
      if (threw) {
        ++failed;
        for (const auto& [name, bytes] : before) {
          EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << when << ": " << name;
        }
        // Together with the loop above, equal sizes rule out an extra file such as a journal.
        EXPECT_EQ(after.size(), before.size()) << when;
        EXPECT_EQ(liveTitles().size(), 20u) << when;
        continue;
      }
      const std::multiset<std::string> titles = liveTitles();
      // The appended record is blank but live, so it adds one title to the 20.
      EXPECT_EQ(titles.size(), append ? 21u : 20u) << when;
      if (!append) {
        EXPECT_EQ(std::count_if(titles.begin(), titles.end(),
                                [](const std::string& t) { return t.starts_with("A NEW TITLE"); }),
                  1)
            << when;
      }
    }
    // Checked for append and replace separately, so one of them cannot pass on the failures of the
    // other.
    EXPECT_GE(failed, 1) << append;
  }
}

TEST_P(TableSafetyTest, ASecondProgramGetsLockedAndChangesNothing) {
  Table table(dir_.path());
  table.open("BOOKS", GetParam());
  const auto before = snapshot();
  // Exit statuses of the child: 0 for a refusal of kind kLocked with the plain message, 1 if the
  // open succeeded, 2 for any other DataError.
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      Table second(dir_.path());
      second.open("BOOKS", GetParam());
      ::_exit(1);
    } catch (const DataError& error) {
      const bool plain =
          std::string(error.what()).find("in use by another program") != std::string::npos;
      ::_exit(error.kind() == DataError::Kind::kLocked && plain ? 0 : 2);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(snapshot(), before);
}

TEST(TableReadOnlyTest, ATableOnAReadOnlyMediumOpensForReadingAndRefusesWrites) {
  TempDir mountPoint;
  if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mountPoint.path()};
  testing::createTable(mountPoint.path(), "BOOKS", {{"TITLE", 'C', 10}});
  {
    // The inner block closes both files before the remount, which the kernel refuses while a file
    // is open for writing.
    DbfFile dbf =
        DbfFile::open(posixEnv().openFile(mountPoint / "BOOKS.DBF", OpenMode::kReadWrite, false));
    // A raw record: a blank deletion flag, then TITLE padded to its 10 characters, 11 bytes in
    // all. The index is built afterwards so that it includes this record.
    dbf.append(" DUNE      ");
    buildIndexFile(*posixEnv().openFile(mountPoint / "BTITLE.NTX", OpenMode::kCreate, false), dbf,
                   *dbf.findField("TITLE"));
  }
  ASSERT_EQ(::mount(nullptr, mountPoint.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
            0)
      << std::strerror(errno);
  const std::string before = readBytes(mountPoint / "BOOKS.DBF");
  Table table(mountPoint.path());
  table.open("BOOKS", {"BTITLE"});
  EXPECT_TRUE(table.readOnly());
  EXPECT_EQ(table.field("TITLE"), "DUNE      ");
  EXPECT_EQ(table.countAll(), 1u);
  table.goTop();
  table.replace("TITLE", "DUNE");  // the same bytes: nothing to write
  for (const auto& write : std::vector<std::function<void()>>{
           [&] { table.appendBlank(); }, [&] { table.replace("TITLE", "EMMA"); },
           [&] { table.deleteRecord(); }, [&] { table.pack(); }}) {
    // Puts a current record in place, so that replace and deleteRecord have something to act on.
    table.goTop();
    try {
      write();
      // Unlike FAIL this does not leave the test, so the remaining operations are still tried.
      ADD_FAILURE() << "wrote on a read-only medium";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kIOError);
      EXPECT_NE(std::string(error.what()).find("BOOKS.DBF: the table is open for reading only"),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(readBytes(mountPoint / "BOOKS.DBF"), before);
}

INSTANTIATE_TEST_SUITE_P(Indexes, TableSafetyTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"BTYPE", "BTITLE"}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and each must be different.
                           return info.param.empty() ? std::string("RecordOrder")
                                                     : std::string("TypeAndTitleIndexes");
                         });

}  // namespace
}  // namespace folian::data

namespace folian::data {
namespace {

// The usage date as the end of the program stores it: the field and the table's date of last
// update in one step, so a failed write leaves both as they were and says so.
TEST(UsageDateTest, AFailedStoreChangesNothingAndSaysSo) {
  testing::TempDir dir;
  admin::initCatalogs(dir.path(), false);
  const std::string original = readBytes(dir / "UTILITY.DBF");
  int failed = 0;
  // Writes and syncs share one running number, so successive rounds fail each of them in the order
  // they occur.
  for (int failAt = 1;; ++failAt) {
    testing::writeBytes(dir / "UTILITY.DBF", original);
    testing::FaultEnv counter(posixEnv(), {Call::kWrite | Call::kSync, failAt, Fault::kTornFail});
    bool stored = true;
    {
      Table table(dir.path(), counter);
      table.open("UTILITY");
      table.locate("DBF", "REGULAR");
      try {
        // The sync stays inside the try because its failure is one of the outcomes under test: the
        // date is then kept in the journal and counts as stored.
        table.replaceDate("LST_UPDT", {2026, 3, 4});
        table.sync();
      } catch (const StepSavedError&) {
      } catch (const DataError& error) {
        // Not written, or written and kept in the journal (a failed sync).
        stored = std::string(error.what()).find("was not changed") == std::string::npos;
        EXPECT_NE(std::string(error.what()).find(stored ? "kept in the write journal" : "cannot"),
                  std::string::npos)
            << failAt << ": " << error.what();
        if (!stored) ++failed;
      }
    }
    if (counter.count(Call::kWrite | Call::kSync) < failAt) break;
    // Opened without faults, the table must show a date that was merely kept in the journal, just
    // like one already written.
    Table table(dir.path());
    table.open("UTILITY");
    table.locate("DBF", "REGULAR");
    // Relies on LST_UPDT being empty in the fresh catalog: a date is there exactly when the store
    // was reported as kept.
    EXPECT_EQ(table.dateField("LST_UPDT").empty(), !stored) << failAt;
  }
  EXPECT_GE(failed, 2);
}

}  // namespace
}  // namespace folian::data
