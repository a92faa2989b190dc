// The real program in a pseudo-terminal: from the main menu to the type list, the title picker
// and the change form and back, with a title whose bytes are control codes and high bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

::testing::AssertionResult rowLacks(PtyTerminal& terminal, int row, const std::string& text) {
  return terminal.waitFor([&] { return terminal.rowText(row).find(text) == std::string::npos; },
                          "row " + std::to_string(row) + " to lose \"" + text + "\"");
}

// Every cell of the screen but the main menu's clock (15,58 to 15,68), which moves.
std::vector<TermCell> menuCells(const PtyTerminal& terminal) {
  std::vector<TermCell> cells;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (row == 15 && col >= 58 && col <= 68) continue;
      cells.push_back(terminal.cell(row, col));
    }
  }
  return cells;
}

bool sameCells(const std::vector<TermCell>& a, const std::vector<TermCell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].text != b[i].text || a[i].foreground != b[i].foreground ||
        a[i].background != b[i].background || a[i].bold != b[i].bold ||
        a[i].reverse != b[i].reverse) {
      return false;
    }
  }
  return true;
}

// Eighteen novels, "NOVEL 01" to "NOVEL 18", but the seventeenth is titled with an escape
// sequence that would turn the terminal red, a bell, and two high bytes.
constexpr char kControlTitle[] = "\x1b[31mRED\x07\xe9\xff";

void createNovels(const TempDir& dir) {
  admin::initCatalogs(dir.path(), false);
  data::Table table(dir.path());
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  for (int n = 1; n <= 18; ++n) {
    const std::string title = n == 17
                                  ? std::string(kControlTitle)
                                  : "NOVEL " + std::string(n < 10 ? "0" : "") + std::to_string(n);
    table.appendRecord({{catalog::kTitle, title}, {catalog::kType, "NOVEL"}});
  }
}

TEST(SelectEndToEnd, ChangeATypePageOnPickEscEscAndTheMainMenuIsAsItWas) {
  TempDir dir;
  createNovels(dir);
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()});
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 14, "Number of Records   :       18"));
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send("\x1b[C");  // Right: the bar on Change, where it stands when the list returns
  ASSERT_TRUE(rowHas(terminal, 6, "Change a record in your regular database"));
  terminal.pump(std::chrono::milliseconds(200));
  const std::vector<TermCell> menu = menuCells(terminal);

  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 7, "Novel"));
  ASSERT_TRUE(rowHas(terminal, 23, "Move Colorbar UP"));
  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 5, "Page  1 of  2"));
  ASSERT_TRUE(rowHas(terminal, 24, "[ Enter <◄─┘> for Selection, <F1> for Help, <ESC> for Exit ]"));
  ASSERT_TRUE(rowHas(terminal, 22, " 16.  NOVEL 16"));

  terminal.send("\x1b[6~");  // PgDn
  ASSERT_TRUE(rowHas(terminal, 5, "Page  2 of  2"));
  ASSERT_TRUE(rowHas(terminal, 8, " 18.  NOVEL 18"));
  // The seventeenth title shows one glyph a byte, in the titles' cyan: nothing of it reached the
  // terminal as a control code.
  EXPECT_EQ(terminal.text(7, 1, 18), "► 17.  ←[31mRED•Θ\u00a0");
  for (int col = 8; col <= 18; ++col) {
    EXPECT_EQ(terminal.cell(7, col).foreground, TermColour::indexed(6)) << "column " << col;
  }
  EXPECT_EQ(terminal.text(7, 19, 60), std::string(60, ' '));
  EXPECT_EQ(terminal.bells(), 0);

  terminal.send("\r");  // the pick: the change form opens on that very record
  ASSERT_TRUE(rowHas(terminal, 15, "[ MODIFY a Record ]"));
  ASSERT_TRUE(rowHas(terminal, 17, "Title: ←[31MRED•Θ"));  // the form shows fields upper-cased
  EXPECT_EQ(terminal.bells(), 0);
  terminal.send("\x1b");  // leaves the form unchanged
  ASSERT_TRUE(rowLacks(terminal, 15, "[ MODIFY a Record ]"));
  ASSERT_TRUE(rowLacks(terminal, 24, "for Selection"));
  ASSERT_TRUE(rowHas(terminal, 23, "Move Colorbar UP"));
  ASSERT_TRUE(rowHas(terminal, 7, "Novel"));
  terminal.send("\r");  // the picker once more
  ASSERT_TRUE(rowHas(terminal, 5, "Page  1 of  2"));
  terminal.send("\x1b");  // leaves the picker
  ASSERT_TRUE(rowLacks(terminal, 24, "for Selection"));
  ASSERT_TRUE(rowHas(terminal, 23, "Move Colorbar UP"));
  EXPECT_EQ(
      terminal.rowText(24), "╚" + [] {
        std::string line;
        for (int i = 0; i < 78; ++i) line += "═";
        return line;
      }() + "╝");
  terminal.send("\x1b");  // leaves the type list
  ASSERT_TRUE(terminal.waitFor([&] { return sameCells(menuCells(terminal), menu); },
                               "the main menu exactly as it was"));
  EXPECT_EQ(terminal.bells(), 0);

  // The bell the program does ring is heard: the count above could have seen one.
  terminal.send("z");
  ASSERT_TRUE(rowHas(terminal, 18, "INVALID ENTRY - Please Try Again"));
  EXPECT_EQ(terminal.bells(), 1);
  terminal.send(" ");
  ASSERT_TRUE(rowLacks(terminal, 18, "INVALID ENTRY"));
  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);

  data::Table table(dir.path());
  table.open("REGULAR");
  ASSERT_TRUE(table.goRecord(17));
  EXPECT_EQ(table.field(catalog::kTitle).substr(0, sizeof kControlTitle - 1), kControlTitle)
      << "the form was left with Esc";
}

}  // namespace
}  // namespace folian::e2e
