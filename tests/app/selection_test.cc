#include "app/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_test_support.h"
#include "video/clock.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::app {
namespace {

using folian::testing::RunEnd;
using video::cp437;
namespace key = video::key;

constexpr std::uint8_t kCyan = 0x03, kGreen = 0x02, kBar = 0x70, kBrightWhite = 0x0F;

constexpr auto at = folian::testing::localTime;

class SelectionScreenTest : public folian::testing::ScreenTest {
 protected:
  std::string text(int row, int col, int length) {
    return folian::testing::text(console, row, col, length);
  }
  std::uint8_t attr(int row, int col) { return folian::testing::attrAt(console, row, col); }
  std::vector<int> notIn(int row, int col, int length, std::uint8_t attribute) {
    return folian::testing::columnsNotIn(console, row, col, length, attribute);
  }
  RunEnd runSelection() {
    return run([](ui::Session& s) { DOCENTRY(s); });
  }
  // The entry under the colorbar, from the bar's colour on rows 8, 10 and 12.
  int barEntry() {
    int found = 0;
    for (int entry = 1; entry <= 3; ++entry) {
      if (notIn(2 * entry + 6, 5, 8, kBar).empty()) found = found == 0 ? entry : -1;
    }
    return found;
  }
};

TEST_F(SelectionScreenTest, FirstPassShowsFramesEntriesBarAndTheDateLine) {
  backend.setTime(at(1988, 9, 21, 14, 5, 9));
  backend.check([&] {
    EXPECT_EQ(text(0, 0, 80), cp437("╔") + std::string(78, '\xCD') + cp437("╗"));
    EXPECT_EQ(text(4, 0, 1), cp437("╠"));
    EXPECT_EQ(text(4, 79, 1), cp437("╣"));
    EXPECT_EQ(text(24, 0, 1), cp437("╚"));
    EXPECT_EQ(attr(4, 0), 0x0E);

    EXPECT_EQ(text(1, 17, 3), cp437("───"));
    EXPECT_EQ(attr(1, 17), kBrightWhite);
    EXPECT_EQ(text(1, 21, 39), "\"FOLIAN\" Text and Documentation Catalog");
    EXPECT_EQ(attr(1, 21), kGreen);
    EXPECT_EQ(text(1, 61, 3), cp437("───"));
    EXPECT_EQ(text(3, 16, 3), cp437("───"));
    EXPECT_EQ(text(3, 62, 3), cp437("───"));
    EXPECT_EQ(attr(3, 20), kGreen);

    EXPECT_EQ(text(8, 5, 8), "Regular ");
    EXPECT_TRUE(notIn(8, 5, 8, kBar).empty());
    EXPECT_EQ(text(8, 15, 54), cp437("To work with your Regular database, press Enter <◄─┘> "));
    EXPECT_TRUE(notIn(8, 15, 54, kGreen).empty());
    EXPECT_EQ(text(10, 5, 8), "Computer");
    EXPECT_TRUE(notIn(10, 5, 8, kCyan).empty());
    EXPECT_EQ(text(12, 5, 8), "Exit    ");
    EXPECT_EQ(text(12, 15, 54), std::string(54, ' '));  // the message area of Exit is wiped
    EXPECT_TRUE(notIn(12, 5, 8, kCyan).empty());

    EXPECT_EQ(text(17, 1, 75),
              "   Good Afternoon, today is Wednesday, Sep 21 1988 the time is  2:05:09 pm.");
    for (auto [col, length] : {std::pair{4, 15}, {20, 8}, {29, 10}, {40, 11}, {52, 11}, {64, 12}}) {
      EXPECT_TRUE(notIn(17, col, length, kCyan).empty()) << col;
    }
    EXPECT_EQ(text(18, 4, 71),
              "Move the colorbar up or down to position it on the name of the database");
    EXPECT_EQ(text(22, 4, 41), "documentation from the console (monitor).");
    EXPECT_EQ(text(20, 4, 70),
              cp437("press Enter <◄─┘> to select that database. If you require help, press "));
  });
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

struct ClockCase {
  int hour, minute, second;
  const char* greeting;
  const char* clock;
};

TEST_F(SelectionScreenTest, GreetingAndClockFollowTheHour) {
  const ClockCase cases[] = {
      {0, 30, 0, "Good Morning  ", " 0:30:00 am"},   {11, 59, 59, "Good Morning  ", "11:59:59 am"},
      {12, 30, 0, "Good Afternoon", "12:30:00 pm"},  {13, 0, 0, "Good Afternoon", " 1:00:00 pm"},
      {17, 59, 59, "Good Afternoon", " 5:59:59 pm"}, {18, 0, 0, "Good Evening  ", " 6:00:00 pm"},
      {23, 59, 59, "Good Evening  ", "11:59:59 pm"},
  };
  for (const ClockCase& c : cases) {
    folian::testing::ScreenHarness harness;
    harness.backend.setTime(at(2026, 12, 22, c.hour, c.minute, c.second));
    harness.backend.check([&] {
      EXPECT_EQ(folian::testing::text(harness.console, 17, 4, 14), c.greeting) << c.clock;
      EXPECT_EQ(folian::testing::text(harness.console, 17, 64, 11), c.clock);
    });
    harness.run([](ui::Session& s) { DOCENTRY(s); });
  }
}

TEST_F(SelectionScreenTest, ClockMovesWhileWaitingButTheDateOnlyAfterAKey) {
  backend.setTime(at(2026, 12, 22, 23, 59, 58));  // a Tuesday
  backend.check([&] {
    EXPECT_EQ(text(17, 64, 11), "11:59:58 pm");
    EXPECT_EQ(text(17, 4, 14), "Good Evening  ");
  });
  backend.idle(3);
  backend.check([&] {
    EXPECT_EQ(text(17, 64, 11), " 0:00:01 am");
    EXPECT_EQ(text(17, 4, 14), "Good Morning  ");
    EXPECT_EQ(text(17, 29, 9), "Tuesday  ");
    EXPECT_EQ(text(17, 40, 11), "Dec 22 2026");
  });
  backend.key(key::kHome);
  backend.check([&] {
    EXPECT_EQ(text(17, 29, 9), "Wednesday");
    EXPECT_EQ(text(17, 40, 11), "Dec 23 2026");
  });
  runSelection();
}

TEST_F(SelectionScreenTest, BarMovesAndWraps) {
  struct Move {
    int key;
    int entry;
  };
  const Move moves[] = {{key::kUp, 3},   {key::kDown, 1}, {key::kDown, 2},
                        {key::kDown, 3}, {key::kDown, 1}, {key::kEnd, 3},
                        {key::kHome, 1}, {key::kEnd, 3},  {key::kUp, 2}};
  for (const Move& move : moves) {
    backend.key(move.key);
    backend.check([&, move] { EXPECT_EQ(barEntry(), move.entry) << "after key " << move.key; });
  }
  backend.check([&] {
    // Moving off an entry wipes its message; the new entry shows its own.
    EXPECT_EQ(text(12, 15, 54), std::string(54, ' '));
    EXPECT_EQ(text(10, 15, 54), cp437("To work with your Computer database, press Enter <◄─┘>"));
  });
  runSelection();
}

TEST_F(SelectionScreenTest, HelpScreenShowsItsTextAndPutsTheScreenBack) {
  video::Screen before;
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF1);
  backend.check([&] {
    EXPECT_EQ(text(4, 2, 15), "[ FOLIAN Help ]");
    EXPECT_EQ(text(24, 49, 29), "[ Press Any Key To Continue ]");
    EXPECT_EQ(text(5, 1, 78), std::string(78, ' '));
    EXPECT_EQ(text(7, 3, 74),
              " By moving the colorbar up or down with the arrows on the cursor key pad  ");
    EXPECT_EQ(text(10, 3, 74),
              cp437(" Enter <◄─┘>.                                                             "));
    EXPECT_EQ(text(13, 3, 74),
              cp437("            ╔═╦═╗ ╔═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦│╗ ╔═╦═╦═╦═╗               "));
    EXPECT_EQ(text(19, 3, 74),
              "          Function Keys                         Cursor Key Pad            ");
    EXPECT_TRUE(notIn(19, 3, 74, kCyan).empty());
    EXPECT_EQ(text(23, 1, 78), std::string(78, ' '));
  });
  backend.key(key::kEsc);  // any key, Esc included, only ends the help
  backend.check([&] { EXPECT_TRUE(console.screen() == before); });
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

class InvalidKeyTest : public SelectionScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(InvalidKeyTest, RingsShowsTheBoxAndChangesNothing) {
  video::Screen before;
  backend.key(key::kDown);
  backend.check([&] { before = console.screen(); });
  backend.key(GetParam());
  backend.check([&] {
    EXPECT_EQ(backend.beepCount(), 1);
    EXPECT_EQ(text(18, 24, 32), "INVALID ENTRY - Please Try Again");
    EXPECT_EQ(text(19, 24, 32), "     Press Any To Continue      ");
    EXPECT_EQ(text(17, 23, 1), cp437("╔"));
    EXPECT_EQ(text(20, 56, 1), cp437("╝"));
    EXPECT_EQ(attr(18, 24), 0x4E);
  });
  backend.key(key::kF3);
  backend.check([&] {
    EXPECT_TRUE(console.screen() == before);
    EXPECT_EQ(barEntry(), 2);
  });
  runSelection();
}

// A letter of no entry, a typed "↑" (byte 18h, not Down) and a character the page lacks.
INSTANTIATE_TEST_SUITE_P(Keys, InvalidKeyTest,
                         ::testing::Values(int{'x'}, key::typedCharacter(0x18), key::kUnholdable));

TEST_F(SelectionScreenTest, EscAndExitEndWithAnEmptyScreenAndTheCursorShown) {
  for (bool viaExit : {false, true}) {
    folian::testing::ScreenHarness harness;
    harness.video.CURSOFF();  // as the program start does
    if (viaExit) {
      harness.backend.key(key::kUp).key(key::kEnter);
    } else {
      harness.backend.key(key::kEsc);
    }
    EXPECT_EQ(harness.run([](ui::Session& s) { DOCENTRY(s); }), RunEnd::kProgramEnd);
    for (int row = 0; row < video::kRows; ++row) {
      EXPECT_EQ(harness.console.screen().rowText(row), std::string(80, ' ')) << row;
      EXPECT_TRUE(folian::testing::columnsNotIn(harness.console, row, 0, 80, 0x07).empty());
    }
    EXPECT_FALSE(video::cursorHidden(harness.console.cursor().shape));
  }
}

TEST_F(SelectionScreenTest, ManualRunsTheViewerAndTheScreenComesBack) {
  session.settings.manualCommand = {"/usr/bin/man", "-l", "folian.1"};
  video::Screen before;
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF2);
  backend.check([&] {
    ASSERT_EQ(backend.commands().size(), 1u);
    EXPECT_EQ(backend.commands()[0], session.settings.manualCommand);
    EXPECT_TRUE(console.screen() == before);
    backend.setCommandStatus(-1);  // the next run cannot start the viewer
  });
  backend.key(key::kF2);
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console, 5, 19);
    EXPECT_NE(box.find("/usr/bin/man -l folian.1"), std::string::npos) << box;
  });
  backend.key(key::kEnter);
  backend.check([&] { EXPECT_TRUE(console.screen() == before); });
  runSelection();
}

TEST_F(SelectionScreenTest, AMissingCatalogIsExplainedAndTheScreenComesBack) {
  backend.key(key::kEnter);
  backend.check([&] {
    EXPECT_EQ(backend.beepCount(), 1);
    const std::string box = folian::testing::rowsText(console, 5, 19);
    EXPECT_NE(box.find("holds no catalog"), std::string::npos) << box;
    const std::string folder = dir.path().lexically_normal().string();
    EXPECT_NE(box.find("The folder " + folder.substr(0, 40)), std::string::npos) << box;
    EXPECT_NE(box.find("folian-admin init " + folder.substr(0, 40)), std::string::npos) << box;
    EXPECT_NE(box.find("Press Any Key To Continue"), std::string::npos);
  });
  backend.key(key::kEnter);
  backend.check([&] {
    EXPECT_EQ(barEntry(), 1);
    EXPECT_EQ(text(8, 15, 54), cp437("To work with your Regular database, press Enter <◄─┘> "));
    EXPECT_EQ(text(23, 1, 78), std::string(78, ' '));  // the title of row 23 is gone again
  });
  runSelection();
}

TEST_F(SelectionScreenTest, ReturningFromTheMainMenuShowsTheScreenAgainOnTheCatalogJustUsed) {
  createCatalogs(true);
  backend.key(key::kDown).key(key::kEnter);
  backend.check([&] {
    EXPECT_EQ(text(11, 27, 8), "Computer");
    EXPECT_EQ(session.vars.DBNAM, "Computer");
  });
  backend.key(key::kF3);
  backend.check([&] {
    EXPECT_EQ(barEntry(), 2);
    EXPECT_EQ(text(10, 15, 54), cp437("To work with your Computer database, press Enter <◄─┘>"));
    EXPECT_EQ(text(1, 21, 39), "\"FOLIAN\" Text and Documentation Catalog");
    EXPECT_EQ(text(23, 1, 78), std::string(78, ' '));
    EXPECT_EQ(text(2, 1, 78), std::string(78, ' '));  // nothing of the main menu's bar is left
    EXPECT_EQ(text(4, 0, 1), cp437("╠"));
  });
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

}  // namespace
}  // namespace folian::app
