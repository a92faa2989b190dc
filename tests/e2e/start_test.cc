#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_terminal.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;

// 67 cells wide; with 6 cells of frame before it and 7 after, it fills the 80 columns of row 1.
const std::string kTitle = "[ \"FOLIAN\" Text/Reference Book And Software Documentation Catalog ]";

TEST(StartEndToEnd, NoticeShowsWithoutCatalogFilesAndAKeyGoesOn) {
  TempDir dir;
  PtyOptions options;
  options.term = "xterm";
  // Starting in / means the catalogue directory is reached through -C, not as the current
  // directory.
  options.directory = "/";
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, options);
  ASSERT_TRUE(terminal.waitForText(23, 27, "[ Press Any Key To Continue ]"));
  EXPECT_EQ(terminal.rowText(1), "╔═════" + kTitle + "══════╗");
  // ╚ is three bytes in UTF-8, so this compares exactly one cell.
  EXPECT_EQ(terminal.rowText(23).substr(0, 3), "╚");
  // Runs to the end of the row, so the padding and the right border are checked too.
  EXPECT_EQ(terminal.rowText(18).substr(terminal.rowText(18).find("Warranty")),
            "Warranty: This program is provided AS IS    ║");
  EXPECT_NE(terminal.rowText(19).find("with no warranty, expressed or"), std::string::npos);
  EXPECT_NE(terminal.rowText(20).find("implied."), std::string::npos);

  // Esc leaves the notice; the next screen ends the program on Esc as well.
  terminal.send("\x1b");
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        // Either outcome ends the wait: the program has gone, or another screen has replaced the
        // notice. exited() stores the status it reaps, so the later calls still get it.
        return terminal.exited() || terminal.rowText(23).find("Press Any Key") == std::string::npos;
      },
      "the notice to be left"));
  if (!terminal.exited()) terminal.send("\x1b");
  // Also feeds the program's last output to the emulator, which the cursor and screen checks below
  // depend on.
  EXPECT_EQ(terminal.waitExit(), 0);

  // The terminal is given back: the alternate screen left and the cursor shown again.
  EXPECT_TRUE(terminal.cursorVisible());
  EXPECT_FALSE(terminal.alternateScreen());
}

}  // namespace
}  // namespace folian::e2e
