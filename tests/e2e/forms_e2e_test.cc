// The record forms in the real program, in a pseudo-terminal: a record added, found in the title
// picker, changed, viewed and deleted, with the main menu's counts (F4) moving at each step.

#include <gtest/gtest.h>

#include <string>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

class FormsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_.path(), true);
    data::Table table(dir_.path());
    catalog::countRecords(table, catalog::regularCatalog(), counts_);
  }

  // The main menu's record count and Novel count after a recount (F4).
  ::testing::AssertionResult countsShow(PtyTerminal& terminal, std::uint64_t all,
                                        std::uint64_t novels) {
    terminal.send(kF4);
    if (auto shown = rowHas(terminal, 14, "Number of Records   :" + rightAligned(all, 9)); !shown) {
      return shown;
    }
    return rowHas(terminal, 16, "Novel      /" + rightAligned(novels, 4));
  }

  // From the main menu: the operation's letter, then Novel in the type list.
  void chooseNovels(PtyTerminal& terminal, const char* letter) {
    terminal.send(letter);
    ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
    terminal.send(kEnter);
  }

  // In the title picker of the novels: the last title, which is the record added last.
  void pickTheLastNovel(PtyTerminal& terminal, const std::string& title) {
    ASSERT_TRUE(rowHas(terminal, 5, "List Of All Items for Type: NOVEL"));
    terminal.send(kEnd);
    ASSERT_TRUE(arrowOn(terminal, title));
    terminal.send(kEnter);
  }

  TempDir dir_;
  catalog::SharedVariables counts_;
};

TEST_F(FormsEndToEnd, AddFindChangeViewAndDeleteARecordWithTheCountsMoving) {
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir_.path().string()});
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send(kEnter);
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY, counts_.NOVTYP));

  // Add: typed in lower case, stored in upper case.
  chooseNovels(terminal, "a");
  ASSERT_TRUE(rowHas(terminal, 15, "[ Add a Record ]"));
  EXPECT_TRUE(terminal.waitFor(
      [&] { return terminal.cursorVisible() && terminal.cursorRow() == 17; }, "the cursor shown"));
  terminal.send("zz e2e title");
  ASSERT_TRUE(rowHas(terminal, 17, "ZZ E2E TITLE"));
  terminal.send(kCtrlEnd);
  backToTheMainMenu(terminal);
  EXPECT_FALSE(terminal.cursorVisible());
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY + 1, counts_.NOVTYP + 1));

  // Change: found in the picker, its title typed over.
  chooseNovels(terminal, "c");
  pickTheLastNovel(terminal, "ZZ E2E TITLE");
  ASSERT_TRUE(rowHas(terminal, 15, "[ MODIFY a Record ]"));
  ASSERT_TRUE(rowHas(terminal, 17, "ZZ E2E TITLE"));
  terminal.send("yy");
  terminal.send(kCtrlEnd);
  backToTheMainMenu(terminal);
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY + 1, counts_.NOVTYP + 1));

  // View: the changed title.
  chooseNovels(terminal, "l");
  pickTheLastNovel(terminal, "YY E2E TITLE");
  ASSERT_TRUE(rowHas(terminal, 14, "[ VIEW a Record ]"));
  EXPECT_TRUE(rowHas(terminal, 16, "YY E2E TITLE"));
  terminal.send("x");
  backToTheMainMenu(terminal);

  // Delete: confirmed with a lower-case y.
  chooseNovels(terminal, "d");
  pickTheLastNovel(terminal, "YY E2E TITLE");
  ASSERT_TRUE(rowHas(terminal, 15, "[ DELETE a Record ]"));
  ASSERT_TRUE(rowHas(terminal, 24, "[ Enter (Y) To Confirm Deletion (N) ]"));
  terminal.send("y");
  backToTheMainMenu(terminal);
  ASSERT_TRUE(countsShow(terminal, counts_.HOWMANY, counts_.NOVTYP));

  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
  data::Table table(dir_.path());
  table.open("REGULAR", {"RTITLE"});
  table.locate(catalog::kTitle, "YY E2E TITLE");
  EXPECT_TRUE(table.eof());
  table.locate(catalog::kTitle, "ZZ E2E TITLE");
  EXPECT_TRUE(table.eof());
}

}  // namespace
}  // namespace folian::e2e
