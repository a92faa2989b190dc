// The real program in a pseudo-terminal: a printed listing handed to the printer command of
// FOLIAN_PRINTER, and the export to REGULAR.TXT, the print menu coming back after each.

#include <gtest/gtest.h>

#include <string>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "support/printer_model.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::readBytes;
using testing::TempDir;

::testing::AssertionResult rowHas(PtyTerminal& terminal, int row, const std::string& text) {
  return terminal.waitFor([&] { return terminal.rowText(row).find(text) != std::string::npos; },
                          "row " + std::to_string(row) + " to show \"" + text + "\"");
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(PrintEndToEnd, TheListingGoesToThePrinterCommandAndTheExportToRegularTxt) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  std::uint64_t records = 0;
  {
    // A title holding ESC and BEL, sorting last, so its line is on the screen at the end.
    data::Table table(dir.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    table.appendRecord({{catalog::kTitle, "ZZZ \x1b[31m\x07 END"}, {catalog::kType, "TEXT"}});
    records = table.countAll();
  }
  PtyOptions options;
  options.environment = {{"FOLIAN_PRINTER", "cat > listing.prn"}};
  PtyTerminal terminal({FOLIAN_EXE, "-C", dir.path().string()}, options);
  ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
  terminal.send("\r");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send("p");
  ASSERT_TRUE(rowHas(terminal, 7, "Print all records alphabetically by Title"));

  terminal.send("\r");
  std::string listing;
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        // The command may still be writing the file when it is first seen.
        listing = readBytes(dir / "listing.prn");
        return occurrences(listing, "      Title:    ") == records &&
               listing.substr(listing.size() - 2) == "\f\r";
      },
      "the whole listing printed"));
  ASSERT_TRUE(rowHas(terminal, 7, "Print all records alphabetically by Title"));
  ASSERT_TRUE(rowHas(terminal, 0, "╔══"));
  const folian::testing::PrintOut paper = folian::testing::printBytes(listing);
  EXPECT_EQ(paper.pages.size(), records / 8 + 1);
  EXPECT_EQ(listing.substr(0, 3),
            "\x1b"
            "E\r");
  EXPECT_EQ(listing.substr(listing.size() - 2), "\f\r");
  EXPECT_EQ(occurrences(listing, "      Title:    "), records);
  ASSERT_FALSE(paper.pages.empty());
  EXPECT_EQ(paper.pages[0].rows[2].substr(0, 23), " FOLIAN SORTED BY TITLE");

  terminal.send("\x1b[B\x1b[B\x1b[B\r");  // down to option 4
  ASSERT_TRUE(rowHas(terminal, 24, "Press any key to continue..."));
  // The stored ESC and BEL show as their glyphs: nothing of them reached the terminal.
  bool glyphs = false;
  for (int row = 0; row < 25; ++row) {
    glyphs = glyphs || terminal.rowText(row).find("ZZZ ←[31m• END") != std::string::npos;
  }
  EXPECT_TRUE(glyphs) << terminal.dump();
  terminal.send(" ");
  ASSERT_TRUE(rowHas(terminal, 13, "Write records by Title to file .txt"));
  EXPECT_TRUE(rowHas(terminal, 5, "<F1> Help"));
  const std::string exported = readBytes(dir / "REGULAR.TXT");
  EXPECT_EQ(exported.substr(0, 18), "\r\n   TITLE      : ");
  EXPECT_EQ(exported.substr(exported.size() - 4), "\r\n \x1a");
  EXPECT_EQ(occurrences(exported, "\r\n   TITLE      : "), records);
  EXPECT_NE(exported.find("ZZZ \x1b[31m\x07 END"), std::string::npos) << "stored bytes unchanged";

  terminal.send("\x1b");
  ASSERT_TRUE(rowHas(terminal, 21, "Quit  : <ESC>"));
  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitExit(), 0);
}

}  // namespace
}  // namespace folian::e2e
