// The held catalog and the world outside it: each held file compared with the file now at its
// name (device, inode, size, time of change), so that nothing is written into a file another
// program changed, whichever way it changed it; the locks let go while another program works
// on the files and taken again; and one program that never refuses itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/error.h"
#include "data/lock_layout.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/lockless_env.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

namespace fs = std::filesystem;
using testing::LocklessEnv;
using testing::readBytes;
using testing::TempDir;

const std::vector<std::string> kTypeOrder = {"RTYPE", "RTITLE"};
const std::vector<std::string> kTitleOrder = {"RTITLE", "RTYPE"};

// The catalog as FOLIAN holds it: the usage table, then Regular counted and opened in type order.
void holdAsFolian(Table& table) {
  table.hold(catalog::kUsageTable, {});
  catalog::SharedVariables vars;
  catalog::countRecords(table, catalog::regularCatalog(), vars);
  table.open("REGULAR", kTypeOrder);
}

// A file copied beside itself and renamed over it: the same bytes, another file.
void replaceByRename(const fs::path& path) {
  const fs::path copy = path.string() + ".copy";
  fs::copy_file(path, copy);
  fs::rename(copy, path);
}

// The file's time of change is that of the system's clock tick: a write within the tick of the
// last one looks the same from outside. Another program's change comes a while after.
void letTheClockMoveOn() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct ChangeCase {
  const char* what;
  std::function<void(const TempDir&)> change;
  const char* changed;  // the file named, or nullptr when nothing changed
  bool readableAfter;   // the catalog can be read again as it now stands
};

std::uint64_t liveRecords(const fs::path& directory) {
  Table table(directory);
  table.open("REGULAR", kTypeOrder);
  return table.countAll();
}

// Each way another program can change a file: the comparison names the file, the write meant for
// the old one is not made (and writes nothing anywhere), and once the catalog is read again a
// write goes into the files as they are, next to what the other program wrote.
TEST(HeldFilesTest, AWriteIntoAFileChangedAnyWayIsNotMadeAndAReadAgainCatalogTakesIt) {
  LocklessEnv lockless(posixEnv());
  const std::vector<ChangeCase> cases = {
      {"the same files", [](const TempDir&) {}, nullptr, true},
      {"records appended",
       [&](const TempDir& dir) {
         Table other(dir.path(), lockless);
         other.open("REGULAR", kTypeOrder);
         other.appendRecord({{"TITLE", "APPENDED ELSEWHERE"}, {"TYPE", "NOVEL"}});
       },
       "REGULAR.DBF", true},
      {"rewritten in place",
       [](const TempDir& dir) {
         const auto file = posixEnv().openFile(dir / "REGULAR.DBF", OpenMode::kReadWrite, false);
         const DbfFile dbf =
             DbfFile::open(posixEnv().openFile(dir / "REGULAR.DBF", OpenMode::kRead, false));
         const std::string desc = "REWRITTEN ELSEWHERE";
         file->writeAt(dbf.layout().recordOffset(3) + dbf.findField("DESC")->offset, desc.data(),
                       desc.size());
       },
       "REGULAR.DBF", true},
      {"replaced by rename", [](const TempDir& dir) { replaceByRename(dir / "REGULAR.DBF"); },
       "REGULAR.DBF", true},
      {"removed", [](const TempDir& dir) { fs::remove(dir / "REGULAR.DBF"); }, "REGULAR.DBF",
       false},
      {"an index replaced", [](const TempDir& dir) { replaceByRename(dir / "RTITLE.NTX"); },
       "RTITLE.NTX", true},
  };
  for (const ChangeCase& c : cases) {
    TempDir dir;
    admin::initCatalogs(dir.path(), true);
    Table table(dir.path());
    holdAsFolian(table);
    letTheClockMoveOn();
    c.change(dir);
    const std::optional<fs::path> changed = table.changedFile();
    if (c.changed == nullptr) {
      EXPECT_EQ(changed, std::nullopt) << c.what;
      EXPECT_NO_THROW(table.appendRecord({{"TITLE", "MINE"}, {"TYPE", "TEXT"}})) << c.what;
      EXPECT_EQ(table.changedFile(), std::nullopt) << c.what << ": after a write of its own";
      continue;
    }
    ASSERT_TRUE(changed.has_value()) << c.what;
    EXPECT_EQ(changed->filename(), c.changed) << c.what;
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      before[entry.path().filename().string()] = readBytes(entry.path());
    }
    for (const auto& write : std::vector<std::function<void()>>{
             [&] {
               table.appendRecord({{"TITLE", "MINE"}, {"TYPE", "TEXT"}});
             },
             [&] { table.replace("DESC", "MINE"); }, [&] { table.deleteRecord(); },
             [&] { table.pack(); }}) {
      try {
        write();
        ADD_FAILURE() << c.what << ": written";
      } catch (const DataError& error) {
        EXPECT_EQ(error.kind(), DataError::Kind::kChanged) << c.what << ": " << error.what();
        EXPECT_EQ(std::string(error.what()),
                  std::string(c.changed) +
                      ": another program changed the file since this program read it; nothing "
                      "was written")
            << c.what;
      }
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(readBytes(entry.path()), before[entry.path().filename().string()])
          << c.what << ": " << entry.path().filename() << " was written";
    }
    const std::uint64_t theirs = c.readableAfter ? liveRecords(dir.path()) : 0;
    table.release("REGULAR");
    if (!c.readableAfter) {
      EXPECT_THROW(holdAsFolian(table), DataError) << c.what;
      continue;
    }
    holdAsFolian(table);
    EXPECT_EQ(table.changedFile(), std::nullopt) << c.what;
    table.appendRecord({{"TITLE", "MINE"}, {"TYPE", "TEXT"}});
    table.release();
    EXPECT_EQ(liveRecords(dir.path()), theirs + 1) << c.what;
    EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{})
        << c.what;
  }
}

// While the locks are let go another program may hold the files and change them; taken again,
// the change shows; a program that holds one still is reported, and then nothing is held.
TEST(HeldFilesTest, LocksLetGoLetAnotherProgramInAndAreTakenAgainOrRefused) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  const std::unique_ptr<Env> other = newPosixEnv();
  Table table(dir.path());
  holdAsFolian(table);
  EXPECT_THROW(admin::reindexCatalogs(dir.path(), *other), DataError);
  table.unlock();
  EXPECT_THROW(table.appendRecord({{"TITLE", "WHILE LET GO"}}), DataError);
  letTheClockMoveOn();
  admin::reindexCatalogs(dir.path(), *other);
  table.relock();
  ASSERT_TRUE(table.changedFile().has_value());
  EXPECT_EQ(table.changedFile()->extension(), ".NTX");

  table.unlock();
  {
    Table holder(dir.path(), *other);
    holder.open("REGULAR", kTypeOrder);
    try {
      table.relock();
      ADD_FAILURE() << "the locks were taken under another program";
    } catch (const DataError& error) {
      EXPECT_EQ(error.kind(), DataError::Kind::kLocked) << error.what();
      EXPECT_EQ(error.file().filename(), "REGULAR.DBF") << error.what();
    }
    EXPECT_FALSE(table.holds("REGULAR"));
    EXPECT_FALSE(table.holds(catalog::kUsageTable));
  }
}

// The closing of a pack's replaced files, on a thread of its own, made slow.
class SlowClosingEnv final : public ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  std::future<void> startThread(std::function<void()> work) override {
    return inner().startThread([work = std::move(work)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      work();
    });
  }
};

// One program never refuses its own catalog: opened in one order and the other, packed while the
// replaced files are still being closed, held and let go, and read whole by a second Table the
// while, as the export reads it.
TEST(HeldFilesTest, OneProgramNeverRefusesItself) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  SlowClosingEnv slow(posixEnv());
  Table table(dir.path(), slow);
  for (int round = 0; round < 6; ++round) {
    const bool held = round % 2 == 1;
    if (held) holdAsFolian(table);
    table.open("REGULAR", kTypeOrder);
    table.open("REGULAR", kTitleOrder);
    table.appendRecord({{"TITLE", "ROUND " + std::to_string(round)}, {"TYPE", "NOVEL"}});
    table.deleteRecord();
    table.pack();
    Table exporter(dir.path());
    exporter.open("REGULAR", kTitleOrder);
    std::uint64_t read = 0;
    for (exporter.goTop(); !exporter.eof(); exporter.skip()) ++read;
    EXPECT_EQ(read, 38u) << "round " << round;
    table.open("REGULAR", kTypeOrder);
    if (held) table.release();
  }
}

// The packed table renamed into place is held as under a write until the pack's journal is gone:
// another program's reader that opens it then waits, and never reads the new files beside the
// journal of the pack that made them (a backup would take the journal for a cut-off pack's).
TEST(HeldFilesTest, ANewTableRenamedIntoPlaceKeepsReadersOutUntilThePackHasEnded) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  const std::unique_ptr<Env> other = newPosixEnv();
  Table table(dir.path());
  holdAsFolian(table);
  std::optional<bool> readableAtRename;
  table.setPackStepHook([&](std::string_view step) {
    if (step != "renamed REGULAR.DBF") return;
    const auto renamed = other->openFile(dir / "REGULAR.DBF", OpenMode::kRead, false);
    readableAtRename = renamed->tryLock(lock::kWriteByte, LockKind::kShared);
  });
  table.open("REGULAR", kTypeOrder);
  table.deleteRecord();
  table.pack();
  ASSERT_TRUE(readableAtRename.has_value()) << "the pack renamed no table";
  EXPECT_FALSE(*readableAtRename) << "a reader got in beside the pack's journal";
  const auto packed = other->openFile(dir / "REGULAR.DBF", OpenMode::kRead, false);
  EXPECT_TRUE(packed->tryLock(lock::kWriteByte, LockKind::kShared)) << "the pack kept readers out";
}

// A pack in the background: packInBackground() returns while the pack still runs, the next
// operation waits for its end and sees the packed table; a pack that fails (a full disk) is
// said by the next operation once, the deleted record taken back, and the table goes on.
TEST(HeldFilesTest, APackInTheBackgroundEndsBeforeTheNextOperation) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  // The pack's first write fails; it outlives the Table, whose journal it may open.
  testing::FaultEnv full(posixEnv(), {testing::Call::kWrite, 1, testing::Fault::kFail, ENOSPC});
  Table table(dir.path());
  holdAsFolian(table);
  const std::uint64_t records = table.countAll();
  std::atomic<bool> returned{false};
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  bool returnedFirst = false;
  table.setPackStepHook([&](std::string_view step) {
    if (step != "journal started") return;
    released.wait_for(std::chrono::seconds(5));
    returnedFirst = returned.load();
  });
  table.open("REGULAR", kTypeOrder);
  table.deleteRecord();
  table.packInBackground();
  returned = true;
  release.set_value();
  EXPECT_EQ(table.countAll(), records - 1);
  EXPECT_TRUE(returnedFirst) << "packInBackground() waited for the pack";
  EXPECT_NO_THROW(table.finishPack());

  table.setPackStepHook({});
  table.open("REGULAR", kTypeOrder);
  table.deleteRecord();
  table.useEnv(full);
  table.packInBackground();
  try {
    table.finishPack();
    ADD_FAILURE() << "a pack on a full disk went through";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("was taken back"), std::string::npos) << error.what();
  }
  table.useEnv(posixEnv());
  EXPECT_NO_THROW(table.finishPack());
  EXPECT_EQ(table.countAll(), records - 1);
}

}  // namespace
}  // namespace folian::data
