// Writes of the forms that are cut off or fail: a kill (a forked child ending at once in the
// middle of a write) at every write of each form's write path, a full disk at every write, a
// catalog on a read-only medium and one taken by another program. After each the catalog is
// opened afresh: nothing saved is lost, the indexes match the table or are reported, and the
// trash holds the record as it stood before a delete or change exactly when the catalog holds
// what that write leaves: every record once, in the catalog or in the trash.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog_readback.h"
#include "form_fixture.h"
#include "forms/add_form.h"
#include "forms/delete_form.h"
#include "forms/form_steps.h"
#include "forms/records.h"
#include "support/fault_env.h"
#include "support/screen_rows.h"
#include "text/blanks.h"

namespace folian::forms {
namespace {

using folian::testing::boxWords;

using folian::testing::Call;
using folian::testing::Fault;
using folian::testing::FaultEnv;
using folian::testing::RunEnd;
using folian::testing::ScreenHarness;
using testing::keys;
using testing::Record;
namespace key = video::key;

// One form's write path: the form, the keys that make it write, and the live records it may
// leave: the records before it (when nothing landed) and the records after each write that can
// land on its own.
struct WritePath {
  const char* name;
  std::function<void(ui::Session&)> form;
  std::vector<int> script;
  std::vector<std::vector<Record>> outcomes;  // outcomes.front(): nothing written
  std::vector<std::string> headings;          // of the box that explains a failed write
  // For each outcome, what the trash holds then: its live entries' six fields and HAPPENED.
  std::vector<std::vector<Record>> trashes = {};
};

std::string describe(const std::vector<Record>& records) {
  std::string out;
  for (const Record& record : records) {
    for (const auto& [name, value] : record) {
      out += name + "=\"" + std::string(text::withoutTrailingBlanks(value)) + "\" ";
    }
    out += "\n";
  }
  return out;
}

// A catalog of three Regular records; the forms act on the second.
class FormFaultTest : public ::testing::Test {
 protected:
  FormFaultTest() {
    admin::initCatalogs(base_.path(), false);
    data::Table table(base_.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    for (const Record& record : before_) {
      std::vector<data::Table::FieldValue> values;
      for (const auto& [name, value] : record) values.push_back({name, value});
      table.appendRecord(values);
    }
    table.close();
    for (const auto& entry : std::filesystem::directory_iterator(base_.path())) {
      files_[entry.path().filename().string()] = folian::testing::readBytes(entry.path());
    }
  }

  // A session on a fresh copy of the catalog, entered from the type list's screen.
  std::unique_ptr<ScreenHarness> freshCatalog() const {
    auto harness = std::make_unique<ScreenHarness>();
    for (const auto& [name, bytes] : files_)
      folian::testing::writeBytes(harness->dir / name, bytes);
    harness->session.vars.DBNAM = "Regular";
    harness->session.vars.TYPEREC = "NOVEL";
    harness->video.CURSOFF();
    harness->console.screen() = testing::callerScreen();
    harness->console.saveScreen();
    return harness;
  }

  // The trash entry of `record`, as the trash stores it.
  static Record trashed(const Record& record, const std::string& happened) {
    Record entry = testing::storedRecord(record);
    entry["HAPPENED"] = happened;
    return entry;
  }
  // The live entries of the trash, as trashed() gives them; none when there is no trash.
  static std::vector<Record> trashEntries(const std::filesystem::path& dir) {
    std::vector<Record> entries;
    if (!std::filesystem::exists(dir / "RTRASH.DBF")) return entries;
    data::Table trash(dir);
    trash.open("RTRASH");
    for (; !trash.eof(); trash.skip()) {
      Record entry;
      for (std::string_view field : catalog::kRecordFields) {
        entry[std::string(field)] = trash.field(field);
      }
      entry["HAPPENED"] = trash.field("HAPPENED");
      entries.push_back(std::move(entry));
    }
    return entries;
  }
  static std::vector<Record> stored(std::vector<Record> records) {
    for (Record& record : records) record = testing::storedRecord(record);
    return records;
  }

  WritePath addPath() const {
    std::vector<Record> added = before_;
    added.push_back({{"TITLE", "NEW BOOK"}, {"TYPE", "NOVEL"}});
    return {"add",
            [](ui::Session& s) { ADDDOC(s); },
            keys({"new book", key::kCtrlEnd}),
            {stored(before_), stored(added)},
            {"The Regular catalog cannot be used:", "The new record could not be added:"}};
  }

  // The title typed over and left (stored), then the type typed over and Ctrl-End (stored).
  WritePath changePath() const {
    std::vector<Record> titled = before_, retyped = before_;
    titled[1]["TITLE"] = "XMMA";
    retyped[1]["TITLE"] = "XMMA";
    retyped[1]["TYPE"] = "BIOGRAPHY";
    return {"change",
            [](ui::Session& s) {
              s.vars.SEL = 2;
              RECORDS(s, Pick{"EMMA", 2});
            },
            keys({"x", key::kDown, key::kDown, "biography", key::kCtrlEnd}),
            {stored(before_), stored(titled), stored(retyped)},
            {"The Regular catalog cannot be used:", "The change could not be saved:"},
            {{}, {trashed(before_[1], "CHANGED")}, {trashed(before_[1], "CHANGED")}}};
  }

  WritePath deletePath() const {
    return {"delete",
            [](ui::Session& s) {
              // As the type list runs it: the form, then the end of its pack at the next key.
              s.vars.SEL = 3;
              RECORDS(s, Pick{"EMMA", 2});
              finishDeletion(s);
            },
            {'y'},
            {stored(before_), stored({before_[0], before_[2]})},
            {"The Regular catalog cannot be used:", "The record could not be deleted:",
             "The record is marked deleted, but the table could not be packed:"},
            {{}, {trashed(before_[1], "DELETED")}}};
  }

  // Opens the catalog afresh as FOLIAN would and returns its live records, or the message it
  // reports; when an index is reported, after the rebuild that folian-admin reindex makes.
  static std::vector<Record> openedRecords(const std::filesystem::path& dir, std::string& report) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        data::Table table(dir);
        table.open("REGULAR", {"RTYPE", "RTITLE"});
        std::map<std::uint32_t, Record> byNumber;
        for (; !table.eof(); table.skip()) {
          for (std::string_view field : catalog::kRecordFields) {
            byNumber[table.recordNumber()][std::string(field)] = table.field(field);
          }
        }
        std::vector<Record> records;
        for (auto& [number, record] : byNumber) records.push_back(record);
        return records;
      } catch (const data::DataError& error) {
        report += std::string(error.what()) + "\n";
        if (attempt > 0 || error.file().extension() != ".NTX") break;
        admin::reindexCatalogs(dir);
      }
    }
    return {};
  }

  // After a write cut off or failed: the catalog opens with one of the path's outcomes, and its
  // indexes match it (reported ones rebuilt first).
  static void expectSafe(const std::filesystem::path& dir, const WritePath& path,
                         const std::string& when, std::size_t& outcome) {
    SCOPED_TRACE(std::string(path.name) + ", " + when);
    std::string report;
    const std::vector<Record> records = openedRecords(dir, report);
    outcome = path.outcomes.size();
    for (std::size_t i = 0; i < path.outcomes.size(); ++i) {
      if (records == path.outcomes[i]) outcome = i;
    }
    EXPECT_LT(outcome, path.outcomes.size())
        << path.name << ", " << when << ": the catalog holds neither what it held before nor "
        << "what a whole write leaves:\n"
        << describe(records) << report;
    if (outcome < path.trashes.size()) {
      EXPECT_EQ(trashEntries(dir), path.trashes[outcome])
          << path.name << ", " << when << ": the trash holds the record once exactly when the "
          << "catalog no longer holds it as it was";
    }
    testing::expectRegularIndexesMatch(dir);
  }

  // Runs a form in a child process whose files are opened through `env`; the child ends at
  // once when the env's chosen write comes. Returns its exit code: 0 cut off, 3 finished.
  static int inChild(ScreenHarness& harness, const WritePath& path, data::Env& env) {
    const pid_t child = ::fork();
    if (child == 0) {
      harness.table.useEnv(env);
      for (int code : path.script) harness.backend.key(code);
      try {
        path.form(harness.session);
      } catch (...) {
        ::_exit(4);
      }
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Cuts the form off at every write in turn, with `cutAt(write)` giving the env that does it,
  // and checks the catalog after each.
  template <typename CutAt>
  void cutAtEveryWrite(const WritePath& path, const char* how, CutAt&& cutAt) {
    int cut = 0;
    for (int write = 1;; ++write) {
      const auto harness = freshCatalog();
      auto cutter = cutAt(write);
      const int code = inChild(*harness, path, cutter);
      ASSERT_TRUE(code == 0 || code == 3) << path.name << ": the child ended with " << code;
      std::size_t outcome = 0;
      expectSafe(harness->dir.path(), path, std::string(how) + " " + std::to_string(write),
                 outcome);
      if (code == 3) {
        EXPECT_EQ(outcome, path.outcomes.size() - 1) << path.name << ": the whole form ran";
        break;
      }
      ++cut;
    }
    EXPECT_GE(cut, 2) << path.name;
  }

  // A kill between two writes: each write before it landed whole.
  void killBeforeEveryWrite(const WritePath& path) {
    cutAtEveryWrite(path, "killed before write", [](int write) {
      return FaultEnv(data::posixEnv(), {Call::kWrite | Call::kTruncate, write, Fault::kExit});
    });
  }

  // A crash in the middle of a write: half its bytes landed, then the process ended.
  void tearEveryWrite(const WritePath& path) {
    cutAtEveryWrite(path, "killed inside write", [](int write) {
      return FaultEnv(data::posixEnv(), {Call::kWrite, write, Fault::kTornExit});
    });
  }

  // What a full disk at a write is checked for.
  enum class Check {
    kScreen,   // a box names the file and the problem, and the form closes normally
    kCatalog,  // the record is kept as it was by the write that failed
  };

  // A full disk (or, with EIO, a device error) at each write of the path in turn.
  void fullDiskAtEveryWrite(const WritePath& path, Check check, int error = ENOSPC) {
    int failed = 0;
    for (int write = 1;; ++write) {
      SCOPED_TRACE(std::string(path.name) + ", full at write " + std::to_string(write));
      FaultEnv counter(data::posixEnv(), {Call::kWrite, write, Fault::kTornFail, error});
      const auto harness = freshCatalog();  // its table ends before the env it uses
      harness->table.useEnv(counter);
      for (int code : path.script) harness->backend.key(code);
      harness->backend.key(key::kEnter);  // for the box, if one comes
      ASSERT_EQ(harness->run(path.form), RunEnd::kReturned) << "the program goes on";
      // The fault came (else the path ran to its end first); the write failed and a box says
      // so, or it was written again where it failed in place and went through.
      const bool struck = counter.count(Call::kWrite) >= write;
      const bool boxed =
          boxWords(harness->backend.lastScreen()).find(std::strerror(error)) != std::string::npos;
      harness->table.close();
      if (check == Check::kScreen) {
        expectTheProblemShown(*harness, path, !boxed);
        std::string report;
        EXPECT_FALSE(openedRecords(harness->dir.path(), report).empty())
            << "the catalog opens afterwards (indexes rebuilt where reported):\n"
            << report;
      } else {
        std::size_t outcome = 0;
        expectSafe(harness->dir.path(), path, "full at write " + std::to_string(write), outcome);
        if (!boxed) {
          EXPECT_EQ(outcome, path.outcomes.size() - 1) << "a write that went through";
        }
      }
      if (!struck) break;
      if (boxed) ++failed;
    }
    EXPECT_GE(failed, 1) << path.name;
  }

  // After a form whose write failed (`wrote` false) or went through: the box is the last screen
  // shown (the form closes before it, and nothing is shown after it), naming the file and the
  // problem under one of the path's headings; then the caller's screen is back.
  static void expectTheProblemShown(const ScreenHarness& harness, const WritePath& path,
                                    bool wrote) {
    const std::string shown = boxWords(harness.backend.lastScreen());
    EXPECT_EQ(shown.find("No space left on device") != std::string::npos, !wrote) << shown;
    if (wrote) {
      EXPECT_EQ(harness.backend.pendingSteps(), 1u) << "no box took the key";
      return;
    }
    EXPECT_TRUE(shown.find("REGULAR.DBF") != std::string::npos ||
                shown.find("RTRASH.DBF") != std::string::npos ||
                shown.find(".NTX") != std::string::npos)
        << "the box names the file: " << shown;
    bool headed = false;
    for (const std::string& heading : path.headings)
      headed = headed || shown.rfind(heading, 0) == 0;
    EXPECT_TRUE(headed) << shown;
    folian::testing::expectScreen(harness.console.screen(), testing::callerScreen(),
                                  "the form closed normally after the box");
    EXPECT_TRUE(video::cursorHidden(harness.console.cursor().shape));
  }

  const std::vector<Record> before_ = {
      {{"TITLE", "DUNE"}, {"AUTHOR", "HERBERT"}, {"TYPE", "NOVEL"}},
      {{"TITLE", "EMMA"}, {"AUTHOR", "AUSTEN"}, {"TYPE", "NOVEL"}},
      {{"TITLE", "KIM"}, {"AUTHOR", "KIPLING"}, {"TYPE", "TEXT"}},
  };
  folian::testing::TempDir base_;
  std::map<std::string, std::string> files_;
};

TEST_F(FormFaultTest, EveryFormOnAFullDiskNamesTheFileAndTheProblemAndClosesNormally) {
  for (const WritePath& path : {addPath(), changePath(), deletePath()}) {
    fullDiskAtEveryWrite(path, Check::kScreen);
  }
}

// A rename of the pack that fails after its commit: the box says the record was deleted and that
// the next open finishes the pack, which it does.
TEST_F(FormFaultTest, AFailureAfterTheDeletionsPackCommittedSaysTheRecordWasDeleted) {
  const WritePath path = deletePath();
  // The first rename puts the new trash table in place; the second is the pack's.
  FaultEnv failing(data::posixEnv(), {Call::kRename, 2, Fault::kFail, EIO});
  const auto harness = freshCatalog();
  harness->table.useEnv(failing);
  for (int code : path.script) harness->backend.key(code);
  harness->backend.key(key::kEnter);  // leaves the box
  ASSERT_EQ(harness->run(path.form), RunEnd::kReturned);
  const std::string shown = boxWords(harness->backend.lastScreen());
  EXPECT_EQ(shown.rfind(kDeletedHeading, 0), 0u) << shown;
  EXPECT_NE(shown.find("opening the table again completes it"), std::string::npos) << shown;
  harness->table.close();
  std::size_t outcome = 0;
  expectSafe(harness->dir.path(), path, "a rename failed after the commit", outcome);
  EXPECT_EQ(outcome, path.outcomes.size() - 1) << "the record is deleted";
}

// A file taken by another program: every form says so and closes, and nothing changes.
TEST_F(FormFaultTest, ACatalogTakenByAnotherProgramIsExplainedAndLeftAlone) {
  const auto harness = freshCatalog();
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    data::Table table(harness->dir.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    if (::read(release[0], &byte, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const auto before = folian::testing::readBytes(harness->dir / "REGULAR.DBF");
  for (const WritePath& path : {addPath(), changePath(), deletePath()}) {
    SCOPED_TRACE(path.name);
    harness->console.screen() = testing::callerScreen();
    harness->console.saveScreen();
    harness->backend.key(key::kEnter);  // leaves the box
    ASSERT_EQ(harness->run(path.form), RunEnd::kReturned);
    const std::string shown = boxWords(harness->backend.lastScreen());
    EXPECT_EQ(shown.rfind("The Regular catalog cannot be used: REGULAR.DBF: is in use by another "
                          "program",
                          0),
              0u)
        << shown;
    folian::testing::expectScreen(harness->console.screen(), testing::callerScreen(),
                                  "the form closed normally after the box");
  }
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  ::waitpid(other, &status, 0);
  EXPECT_EQ(folian::testing::readBytes(harness->dir / "REGULAR.DBF"), before);
}

// A catalog on a read-only medium opens for reading: the view form works, and every write
// of the other forms is explained, the catalog left as it was.
TEST_F(FormFaultTest, ACatalogOnAReadOnlyMediumIsExplainedAndLeftAlone) {
  folian::testing::TempDir mountPoint;
  if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    const std::filesystem::path& path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mountPoint.path()};
  for (const auto& [name, bytes] : files_) folian::testing::writeBytes(mountPoint / name, bytes);
  ASSERT_EQ(::mount(nullptr, mountPoint.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
            0)
      << std::strerror(errno);
  for (const WritePath& path : {addPath(), changePath(), deletePath()}) {
    SCOPED_TRACE(path.name);
    ScreenHarness harness;
    data::Table table(mountPoint.path());
    ui::Session session{harness.console, harness.video, table, {}, {}};
    session.vars.DBNAM = "Regular";
    session.vars.TYPEREC = "NOVEL";
    harness.video.CURSOFF();
    harness.console.screen() = testing::callerScreen();
    harness.console.saveScreen();
    for (int code : path.script) harness.backend.key(code);
    harness.backend.key(key::kEnter);  // leaves the box
    ASSERT_EQ(folian::testing::runScreen([&] { path.form(session); }), RunEnd::kReturned);
    const std::string shown = boxWords(harness.backend.lastScreen());
    EXPECT_NE(shown.find("REGULAR.DBF: the table is open for reading only"), std::string::npos)
        << shown;
    folian::testing::expectScreen(harness.console.screen(), testing::callerScreen(),
                                  "the form closed normally after the box");
    table.close();
    for (const auto& [name, bytes] : files_) {
      EXPECT_EQ(folian::testing::readBytes(mountPoint / name), bytes) << name;
    }
  }
}

// How a form's writes are cut off, for each form: the catalog opened afresh afterwards holds
// what it held before or what a whole write leaves.
enum class Cut {
  kKillBetweenWrites,  // a kill between two writes: each write before it landed whole
  kKillInsideWrite,    // half a write's bytes landed, then the process ended
  kFullDisk,           // the write fails; the record is kept as it was by the write that failed
  kDeviceError,        // the same with EIO
};

enum class Form { kAdd, kChange, kDelete };

struct CutForm {
  const char* name;
  Form form;
  Cut cut;
};

class FormCutTest : public FormFaultTest, public ::testing::WithParamInterface<CutForm> {};

TEST_P(FormCutTest, NothingSavedIsLost) {
  const Form form = GetParam().form;
  const WritePath path = form == Form::kAdd      ? addPath()
                         : form == Form::kChange ? changePath()
                                                 : deletePath();
  switch (GetParam().cut) {
    case Cut::kKillBetweenWrites:
      killBeforeEveryWrite(path);
      break;
    case Cut::kKillInsideWrite:
      tearEveryWrite(path);
      break;
    case Cut::kFullDisk:
      fullDiskAtEveryWrite(path, Check::kCatalog);
      break;
    case Cut::kDeviceError:
      fullDiskAtEveryWrite(path, Check::kCatalog, EIO);
      break;
  }
}

// The change form: a kill between the index's write and the field's leaves the index out of step
// with the record, which the catalog's opening reports (it compares every key with its record);
// torn inside the write of a field, the record holds neither value until the opening takes the
// write back from its journal. The delete form marks the record deleted first and packs the table
// after; a pack that fails on a full disk takes the mark back. The add form torn inside the write
// of the new record leaves a part record after the table's count: the catalog opens with the
// records saved before.
INSTANTIATE_TEST_SUITE_P(
    Forms, FormCutTest,
    ::testing::Values(CutForm{"DeleteKilledBetweenWrites", Form::kDelete, Cut::kKillBetweenWrites},
                      CutForm{"DeleteKilledInsideAWrite", Form::kDelete, Cut::kKillInsideWrite},
                      CutForm{"DeleteOnAFullDisk", Form::kDelete, Cut::kFullDisk},
                      CutForm{"DeleteOnAFailingDisk", Form::kDelete, Cut::kDeviceError},
                      CutForm{"ChangeKilledBetweenWrites", Form::kChange, Cut::kKillBetweenWrites},
                      CutForm{"ChangeKilledInsideAWrite", Form::kChange, Cut::kKillInsideWrite},
                      CutForm{"ChangeOnAFullDisk", Form::kChange, Cut::kFullDisk},
                      CutForm{"ChangeOnAFailingDisk", Form::kChange, Cut::kDeviceError},
                      CutForm{"AddKilledBetweenWrites", Form::kAdd, Cut::kKillBetweenWrites},
                      CutForm{"AddKilledInsideAWrite", Form::kAdd, Cut::kKillInsideWrite},
                      CutForm{"AddOnAFullDisk", Form::kAdd, Cut::kFullDisk}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace folian::forms
