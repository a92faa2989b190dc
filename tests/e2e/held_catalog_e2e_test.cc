// The real program holding a catalog while other programs work on its files: records appended
// by a program that takes no lock, then F4; an append and folian-admin reindex from FOLIAN's own
// shell; a record deleted and the table packed by another program while the picker waits; the
// table replaced between two entries of a change form; a second FOLIAN in the same folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/lockless_env.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;

const std::vector<std::string> kTypeOrder = {"RTYPE", "RTITLE"};

class HeldCatalogEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), true);
    counts_ = countsNow();
  }

  catalog::SharedVariables countsNow() {
    data::Table table(dir_.path());
    catalog::SharedVariables counts;
    catalog::countRecords(table, catalog::regularCatalog(), counts);
    return counts;
  }

  // The notice, then Enter on Regular: its main menu.
  static void openRegular(PtyTerminal& terminal) {
    ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
    terminal.send(" ");
    ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
    terminal.send(kEnter);
    ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  }

  static ::testing::AssertionResult countsShow(PtyTerminal& terminal, std::uint64_t all,
                                               std::uint64_t novels) {
    if (auto shown = rowHas(terminal, 14, "Number of Records   :" + rightAligned(all, 9)); !shown) {
      return shown;
    }
    return rowHas(terminal, 16, "Novel      /" + rightAligned(novels, 4));
  }

  // From the main menu: the operation's letter, then Novel in the type list.
  static void chooseNovels(PtyTerminal& terminal, const char* letter) {
    terminal.send(letter);
    ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
    terminal.send(kEnter);
    ASSERT_TRUE(rowHas(terminal, 5, "List Of All Items for Type: NOVEL"));
  }

  // From the type list: back to the main menu, and the program ended from there.
  static void leaveFromTheTypeList(PtyTerminal& terminal) {
    ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
    terminal.send(kEsc);
    ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
    terminal.send(kEsc);
    EXPECT_EQ(terminal.waitExit(), 0);
  }

  // Waits until a row from `first` to `last` shows `text` (and not `unless`, when given).
  static ::testing::AssertionResult aRowShows(PtyTerminal& terminal, int first, int last,
                                              const std::string& text,
                                              const std::string& unless = "") {
    return terminal.waitFor(
        [&] {
          for (int row = first; row <= last; ++row) {
            const std::string shown = terminal.rowText(row);
            if (shown.find(text) != std::string::npos &&
                (unless.empty() || shown.find(unless) == std::string::npos)) {
              return true;
            }
          }
          return false;
        },
        "\"" + text + "\" on a row");
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      bytes[entry.path().filename().string()] = readBytes(entry.path());
    }
    return bytes;
  }

  TempDir dir_;
  catalog::SharedVariables counts_;
  // A program that keeps the tables and indexes right and takes no notice of FOLIAN's locks.
  testing::LocklessEnv lockless_{data::posixEnv()};
};

TEST_F(HeldCatalogEndToEnd, RecordsAppendedByAProgramThatTakesNoLockShowAfterF4) {
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()});
  openRegular(terminal);
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY, counts_.NOVTYP));
  {
    data::Table other(dir_.path(), lockless_);
    other.open("REGULAR", kTypeOrder);
    other.appendRecord({{"TITLE", "APPENDED ELSEWHERE 1"}, {"TYPE", "NOVEL"}});
    other.appendRecord({{"TITLE", "APPENDED ELSEWHERE 2"}, {"TYPE", "TEXT"}});
  }
  terminal.send(kF4);
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY + 2, counts_.NOVTYP + 1));
  EXPECT_TRUE(rowHas(terminal, 21, "Text       /" + rightAligned(counts_.TXTTYP + 1, 4)));
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
}

// From FOLIAN's own shell: python3-dbf appends a record (it takes no lock, and leaves the indexes
// behind), folian-admin reindex rebuilds them; back in FOLIAN, the main menu counts the new
// record and the picker lists it.
TEST_F(HeldCatalogEndToEnd, AnAppendAndAReindexFromTheShellShowInTheMenuAndThePicker) {
  if (!fs::exists("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import dbf'") != 0) {
    GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";
  }
  testing::writeBytes(dir_ / "append.py", R"(import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp437')
t.open(mode=dbf.READ_WRITE)
t.append({'title': 'APPENDED FROM THE SHELL', 'type': 'NOVEL'})
t.close()
print('appended')
)");
  PtyOptions options;
  options.environment = {{"SHELL", "/bin/sh"}, {"PS1", "$ "}};
  options.directory = dir_.path();
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()}, options);
  openRegular(terminal);
  terminal.send(kF5);
  ASSERT_TRUE(terminal.waitFor([&] { return !terminal.alternateScreen(); }, "the shell"));
  terminal.send("/usr/bin/python3 append.py REGULAR.DBF\r");
  ASSERT_TRUE(aRowShows(terminal, 0, 24, "appended", "append.py"));
  terminal.send(std::string(FOLIAN_ADMIN_EXE) + " reindex .\r");
  ASSERT_TRUE(aRowShows(terminal, 0, 24, "RTITLE.NTX: rebuilt from REGULAR.DBF"));
  terminal.send("exit\r");
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY + 1, counts_.NOVTYP + 1));
  chooseNovels(terminal, "l");
  terminal.send(kEnd);
  ASSERT_TRUE(aRowShows(terminal, 7, 22, "APPENDED FROM THE SHELL"));
  terminal.send(kEsc);
  leaveFromTheTypeList(terminal);
}

// The picker waits on the first novel; another program deletes that record and packs the table.
// Enter in Delete mode: the not-found notice, and nothing is written.
TEST_F(HeldCatalogEndToEnd, ARecordPackedAwayWhileThePickerWaitsIsNotFoundAndNothingIsWritten) {
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()});
  openRegular(terminal);
  chooseNovels(terminal, "d");
  ASSERT_TRUE(rowHas(terminal, 7, "►  1."));
  {
    data::Table other(dir_.path(), lockless_);
    other.open("REGULAR", kTypeOrder);
    other.locate(catalog::kType, "NOVEL");
    ASSERT_FALSE(other.eof());
    other.deleteRecord();
    other.pack();
  }
  const auto packed = files();
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 20, "There are no records of this type"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  EXPECT_EQ(files(), packed) << "FOLIAN wrote after the other program's pack";
  terminal.send(kEsc);
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send(kF4);
  EXPECT_TRUE(countsShow(terminal, counts_.HOWMANY - 1, counts_.NOVTYP - 1));
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
}

// Between two entries of the change form another program replaces the table by a copy with a
// change of its own. Leaving the second entry: the box, nothing written; the other program's
// table stays as it wrote it, and FOLIAN's record holds the first entry's change only.
TEST_F(HeldCatalogEndToEnd, ATableReplacedBetweenTwoEntriesOfAChangeIsNotWrittenInto) {
  // The record the change form opens on: the first novel in type order.
  std::uint32_t picked = 0;
  std::string title, author;
  {
    data::Table view(dir_.path());
    view.open("REGULAR", kTypeOrder);
    view.locate(catalog::kType, "NOVEL");
    ASSERT_FALSE(view.eof());
    picked = view.recordNumber();
    title = view.field(catalog::kTitle);
    author = view.field(catalog::kAuthor);
  }
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()});
  openRegular(terminal);
  chooseNovels(terminal, "c");
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 15, "[ MODIFY a Record ]"));
  ASSERT_TRUE(rowHas(terminal, 17, title.substr(0, 20)));
  terminal.send("ZZ");
  terminal.send(kDown);  // the title entry left: its change is stored
  ASSERT_TRUE(rowHas(terminal, 17, "ZZ" + title.substr(2, 18)));
  ASSERT_TRUE(terminal.waitFor([&] { return terminal.cursorRow() == 18; }, "the author entry"));
  {
    data::Table view(dir_.path(), lockless_);
    view.open("REGULAR", kTypeOrder);
    ASSERT_TRUE(view.goRecord(picked));
    ASSERT_EQ(view.field(catalog::kTitle).substr(0, 2), "ZZ") << "the first entry's change, stored";
  }
  // The other program: the table copied, one of its records changed, renamed over the table.
  fs::copy_file(dir_ / "REGULAR.DBF", dir_ / "COPY.DBF");
  {
    data::Table copy(dir_.path(), lockless_);
    copy.open("COPY");
    copy.goRecord(picked == 3 ? 4 : 3);
    copy.replace(catalog::kCom, "CHANGED BY THE OTHER PROGRAM");
  }
  fs::rename(dir_ / "COPY.DBF", dir_ / "REGULAR.DBF");
  const std::string theirs = readBytes(dir_ / "REGULAR.DBF");
  terminal.send("YY");
  terminal.send(kDown);
  ASSERT_TRUE(boxSays(terminal, {"The change could not be saved:",
                                 "REGULAR.DBF: another program changed the file since this "
                                 "program read it; nothing was written",
                                 "FOLIAN has read the catalog again as it now stands"}));
  terminal.send(" ");
  leaveFromTheTypeList(terminal);
  EXPECT_EQ(readBytes(dir_ / "REGULAR.DBF"), theirs);
  data::Table table(dir_.path());
  table.open("REGULAR", kTypeOrder);
  ASSERT_TRUE(table.goRecord(picked));
  EXPECT_EQ(table.field(catalog::kTitle).substr(0, 2), "ZZ");
  EXPECT_EQ(table.field(catalog::kAuthor), author);
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir_.path())), std::vector<std::string>{});
}

// A second FOLIAN in the folder is refused at once, whichever catalog it chooses, with the box
// of a catalog in use; the first goes on with its catalog.
TEST_F(HeldCatalogEndToEnd, ASecondFolianInTheFolderIsRefusedWhicheverCatalogItChooses) {
  PtyTerminal first({FOLIAN_EXE, "-C", dir_.path().string()});
  openRegular(first);
  chooseNovels(first, "c");
  first.send(kEnter);
  ASSERT_TRUE(rowHas(first, 15, "[ MODIFY a Record ]"));

  PtyTerminal second({FOLIAN_EXE, "-C", dir_.path().string()});
  ASSERT_TRUE(rowHas(second, 23, "[ Press Any Key To Continue ]"));
  second.send(" ");
  ASSERT_TRUE(rowHas(second, 8, "To work with your Regular database"));
  for (const auto& [keys, name] : {std::pair{kDown, "Computer"}, std::pair{"\x1bOA", "Regular"}}) {
    second.send(keys);
    second.send(kEnter);
    ASSERT_TRUE(boxSays(second, {"The " + std::string(name) + " catalog cannot be used:",
                                 "UTILITY.DBF: is in use by another program (another FOLIAN or "
                                 "folian-admin has it open)",
                                 "Leave the other program first, then try again."}))
        << name;
    second.send(" ");
    ASSERT_TRUE(rowHas(second, 17, "the time is"));
  }
  second.send(kEsc);
  EXPECT_EQ(second.waitExit(), 0);

  first.send(kCtrlEnd);
  ASSERT_TRUE(rowHas(first, 5, "Database in Use: Regular"));
  first.send(kEsc);
  ASSERT_TRUE(countsShow(first, counts_.HOWMANY, counts_.NOVTYP));
  EXPECT_EQ(boxText(first).find("in use"), std::string::npos) << boxText(first);
  first.send(kF4);
  ASSERT_TRUE(countsShow(first, counts_.HOWMANY, counts_.NOVTYP));
  first.send(kEsc);
  EXPECT_EQ(first.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
