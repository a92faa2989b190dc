// The real program in a pseudo-terminal: choosing a catalog, its counts on the main menu, the help
// page, and leaving with the date of use stored.

#include <gtest/gtest.h>

#include <ctime>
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

// Gives the local calendar day. std::tm counts years from 1900 and months from 0, so 124 and 0
// become 2024 and 1.
data::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TEST(CatalogEndToEnd, ChooseRegularSeeItsCountsGetHelpAndLeaveWithTheDateStored) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  catalog::SharedVariables expected;
  {
    // The expected counts are taken from the same folder through countRecords(), and the block
    // destroys the table before the program starts on those files.
    data::Table table(dir.path());
    catalog::countRecords(table, catalog::regularCatalog(), expected);
  }
  // With no records, a menu that counted nothing would pass too.
  ASSERT_GT(expected.HOWMANY, 0u);

  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()});
  // Each key is sent only after a row of the screen meant to take it has appeared.
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send("\r");

  ASSERT_TRUE(rowHas(terminal, 14, "Number of Records   :" + rightAligned(expected.HOWMANY, 9)));
  // The rows arrive as the terminal output is read: wait for each.
  EXPECT_TRUE(rowHas(terminal, 11, "Database In Use     : Regular"));
  EXPECT_TRUE(rowHas(terminal, 16, "Novel      /" + rightAligned(expected.NOVTYP, 4)));
  EXPECT_TRUE(rowHas(terminal, 18, "Auto-bgrphy/" + rightAligned(expected.GRPTYP, 4)));
  EXPECT_TRUE(rowHas(terminal, 6, "Add a record to your regular database"));
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));

  terminal.send("\x1bOP");  // F1 as xterm sends it
  ASSERT_TRUE(rowHas(terminal, 4, "[ FOLIAN Help ]"));
  terminal.send("x");
  // Both conditions are needed because rows arrive piecemeal: the title can be gone before the
  // menu is redrawn, and the count row can stand while the help is still partly shown.
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        return terminal.rowText(4).find("[ FOLIAN Help ]") == std::string::npos &&
               terminal.rowText(14).find("Number of Records") != std::string::npos;
      },
      "the main menu back after the help"));

  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_FALSE(terminal.alternateScreen());

  // The table is read only after waitExit(), when the program has finished writing.
  data::Table usage(dir.path());
  usage.open(catalog::kUsageTable);
  usage.locate(catalog::kUsageCatalog, "REGULAR");
  ASSERT_FALSE(usage.eof());
  EXPECT_EQ(usage.dateField(catalog::kUsageDate), today());
  // This run chose only Regular, so the date for COMPUTER must still be empty.
  usage.locate(catalog::kUsageCatalog, "COMPUTER");
  EXPECT_TRUE(usage.dateField(catalog::kUsageDate).empty());
}

TEST(CatalogEndToEnd, TheShellNoticeShowsInCyanOnTheTerminalAndTheMenuComesBack) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  PtyOptions options;
  // A fixed shell and prompt keep the result independent of the settings of whoever runs the test.
  options.environment = {{"SHELL", "/bin/sh"}, {"PS1", "$ "}};
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, options);
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));

  terminal.send("\x1b[15~");  // F5
  const std::string notice = "Enter EXIT to return to \"FOLIAN\"";
  int row = -1;
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        // The row of the notice is not fixed, so all 25 are searched for one that begins with it.
        // A row once found stays in `row` while the wait goes on for the alternate screen to be
        // left, and the colour check below uses it.
        for (int r = 0; r < 25; ++r) {
          if (terminal.rowText(r).find(notice) == 0) row = r;
        }
        return row >= 0 && !terminal.alternateScreen();
      },
      "the shell notice on the terminal"));
  for (int col = 0; col < static_cast<int>(notice.size()); ++col) {
    const TermCell cell = terminal.cell(row, col);
    // Index 6 is cyan and 0 is black. ASSERT stops at the first wrong column instead of reporting
    // the rest as well.
    ASSERT_EQ(cell.foreground, TermColour::indexed(6)) << "column " << col;
    ASSERT_EQ(cell.background, TermColour::indexed(0)) << "column " << col;
  }
  EXPECT_TRUE(terminal.cursorVisible());

  terminal.send("exit\r");
  // Waiting for the menu again keeps the Esc below from being typed into the shell that is ending.
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  EXPECT_TRUE(terminal.alternateScreen());
  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
