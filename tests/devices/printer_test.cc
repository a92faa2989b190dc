/*
 * Checks the Printer by the bytes it sends. The first test drives a Printer directly and compares
 * the exact stream in its StringSink and the head position it ends on. The second routes a
 * video::Console to a Printer for one scope and reads the bytes back as pages through
 * testing::printBytes. The last tries that reader on hand-written bytes, since the second rests on
 * it.
 */
#include "devices/printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/printer_model.h"
#include "video/scripted_backend.h"

namespace folian::devices {
namespace {

// Bytes with the control codes spelled out, so a failing case reads.
std::string shown(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    switch (ch) {
      case '\r':
        out += "<CR>";
        break;
      case '\n':
        out += "<LF>";
        break;
      case '\f':
        out += "<FF>";
        break;
      case '\x1b':
        out += "<ESC>";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

TEST(PrinterTest, TheHeadMovesDownBackAndAcrossAsTheWritesNeed) {
  struct Case {
    const char* what;
    std::function<void(Printer&)> drive;
    std::string bytes;  // as shown()
    int row, col;       // the head afterwards
  };
  const std::vector<Case> cases = {
      {"across with blanks", [](Printer& p) { p.writeAt(0, 3, "ab"); }, "   ab", 0, 5},
      {"down with CR LF pairs, then across",
       [](Printer& p) {
         p.writeAt(0, 0, "x");
         p.writeAt(2, 1, "y");
       },
       "x<CR><LF><CR><LF> y", 2, 2},
      {"left of the head on its row: a CR, then blanks",
       [](Printer& p) {
         // Eight blanks and "12" take the head from column 70 to 80, so column 72 lies behind it.
         // After the CR, 72 blanks lead up to "Page", which ends at 76.
         p.writeAt(0, 70, "        12");
         p.writeAt(0, 72, "Page");
       },
       std::string(70, ' ') + "        12<CR>" + std::string(72, ' ') + "Page", 0, 76},
      {"right where the head stands: no movement",
       [](Printer& p) {
         p.writeAt(1, 0, "ab");
         p.writeAt(1, 2, "cd");
       },
       "<CR><LF>abcd", 1, 4},
      {"a row above the head ejects first",
       [](Printer& p) {
         p.writeAt(3, 0, "a");
         p.writeAt(1, 2, "b");
       },
       "<CR><LF><CR><LF><CR><LF>a<FF><CR><CR><LF>  b", 1, 3},
      {"echoed text counts every byte, control codes included",
       [](Printer& p) {
         // The literal is split because E is a hex digit and would be read as part of the \x
         // escape. The two bytes put the head at column 2, so writing at column 1 needs a CR
         // first.
         p.write(
             "\x1b"
             "E");
         p.writeAt(0, 1, "Dec");
       },
       "<ESC>E<CR> Dec", 0, 4},
      {"an echoed new line is a CR LF to column 0 of the next row",
       [](Printer& p) {
         p.writeAt(4, 10, "x");
         p.newLine();
         // The echoed CR counts as one byte like any other, so the head goes from column 0 to 1.
         p.write("\r");
       },
       "<CR><LF><CR><LF><CR><LF><CR><LF>          x<CR><LF><CR>", 5, 1},
      {"eject sends FF CR and homes the head",
       [](Printer& p) {
         p.writeAt(2, 5, "x");
         p.eject();
       },
       "<CR><LF><CR><LF>     x<FF><CR>", 0, 0},
  };
  for (const Case& c : cases) {
    StringSink out;
    Printer printer(out);
    c.drive(printer);
    EXPECT_EQ(shown(out.bytes()), c.bytes) << c.what;
    EXPECT_EQ(printer.row(), c.row) << c.what;
    EXPECT_EQ(printer.col(), c.col) << c.what;
  }
}

TEST(PrinterTest, SelectedThroughTheConsoleUntilTheScopeEnds) {
  video::ScriptedBackend backend;
  video::Console console(backend);
  StringSink out;
  Printer printer(out);
  {
    PrinterSelected selected(console, printer);
    console.write(
        "\x1b"
        "E");
    console.say(0, 1, "December");
    // The 5 is right-aligned in columns 10 to 12, so it prints at column 12.
    console.sayNumber(0, 10, 5, 3);
    console.newLine();
    console.say(2, 0, "row two");
  }
  console.say(3, 0, "screen");
  console.newLine();
  console.write("not printed");
  const testing::PrintOut paper = testing::printBytes(out.bytes());
  ASSERT_EQ(paper.pages.size(), 1u);
  EXPECT_TRUE(paper.problems.empty());
  EXPECT_EQ(paper.pages[0].rows, (std::vector<std::string>{" December   5", "", "row two"}));
  EXPECT_EQ(paper.pages[0].emphasized[0], " EEEEEEEE   E");
  EXPECT_EQ(console.screen().text(3, 0, 6), "screen");
  // Column 1 still holds the echoed E, so the text said at 0,1 went to the paper and not to the
  // screen.
  EXPECT_EQ(console.screen().text(0, 0, 2),
            "\x1b"
            "E")
      << "the echo shows on the screen as its glyphs";
}

TEST(PrinterModelTest, PrintsOverBlanksAndSplitsSheetsAtFormFeeds) {
  // The four blanks after the CR leave "ab" standing, and "cd" lands at column 4. ESC E emphasizes
  // the x, and ESC F ends that before the y. The last FF opens no third page, though a bell
  // follows it.
  const testing::PrintOut paper = testing::printBytes(
      "ab\r    cd\r\n\x1b"
      "Ex\x1b"
      "Fy\f\rpage two\f\r\x07");
  ASSERT_EQ(paper.pages.size(), 2u);
  EXPECT_EQ(paper.pages[0].rows, (std::vector<std::string>{"ab  cd", "xy"}));
  EXPECT_EQ(paper.pages[0].emphasized[1], "E ");
  EXPECT_EQ(paper.pages[1].rows, (std::vector<std::string>{"page two"}));
  EXPECT_EQ(paper.problems.size(), 1u) << "the bell is no byte a listing sends";
}

}  // namespace
}  // namespace folian::devices
