/*
 * Drives the database selection screen, DOCENTRY, through a scripted backend and compares the
 * console with expected spans of text and colour. Each test first queues keys, idle time and
 * checks, then starts the run, which works through them in order; nothing is painted until then,
 * so a reference screen has to be captured inside a check. A script that runs out while the screen
 * still waits ends the run as kScriptExhausted, whereas leaving through Esc or Exit gives
 * kProgramEnd. Span comparisons look only at the cells listed, so text that should be gone needs
 * blank spans of its own.
 */
#include "app/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "ui/screen_parts.h"
#include "video/clock.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

using folian::testing::clearedWindow;
using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

// Takes year, month, day, hour, minute and second, in that order.
constexpr auto at = folian::testing::localTime;

// Padded to eight characters so that the colorbar's full width is compared, not just the word.
constexpr const char* kEntries[] = {"Regular ", "Computer", "Exit    "};
// Each message fills the same 54 columns, with blanks making up the difference, so one message
// fully covers another and 54 spaces wipe any of them.
constexpr const char* kMessages[] = {
    "To work with your Regular database, press Enter <◄─┘> ",
    "To work with your Computer database, press Enter <◄─┘>",
    "     To Exit and return to DOS, press Enter <◄─┘>     ",
};

// The three entries, `bar` in the colorbar with its message beside it.
std::vector<Span> entries(int bar) {
  std::vector<Span> spans;
  for (int entry = 1; entry <= 3; ++entry) {
    // Entries count from 1 and sit on every other row: 2 * 1 + 6 = 8, then 10 and 12.
    spans.push_back({2 * entry + 6, 5, entry == bar ? "n/w" : "bg/n", kEntries[entry - 1]});
  }
  // Only the message of the highlighted entry is listed. A leftover message on another row would
  // pass unnoticed here, so tests that care add a span of blanks for it.
  spans.push_back({2 * bar + 6, 15, "g/n", kMessages[bar - 1]});
  return spans;
}

// The help page's rows 5 to 23, each 74 characters from column 3 over the cleared frame.
std::vector<Span> helpPage() {
  const std::string blank(74, ' ');
  // Must hold exactly 19 strings, one for each row from 5 to 23, since the loop below indexes it
  // with row - 5.
  const std::string rows[] = {
      blank,
      blank,
      " By moving the colorbar up or down with the arrows on the cursor key pad  ",
      " (see figure below), you may select one of two databases to use during    ",
      " the upcoming session. Position the colorbar on your selection and press  ",
      " Enter <◄─┘>.                                                             ",
      blank,
      "                                           Enter Key                      ",
      "            ╔═╦═╗ ╔═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦│╗ ╔═╦═╦═╦═╗               ",
      "            ╠═╬═╣ ╠═╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩│╣ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╤╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╝  ║ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╧╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩════╣ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╤╦╩╦╩═╩═╩═╩═╩═╩═╩═╩═╩═╬══╦╤═╣ ╠═╩═╬═╣ ║               ",
      "            ╚═╩╪╝ ╚═╧╝ ╚══════════════════╝  ╚╧═╝ ╚═╪═╩═╩═╝               ",
      "          Function Keys                         Cursor Key Pad            ",
      blank,
      blank,
      blank,
      blank,
  };
  std::vector<Span> spans = folian::testing::helpFrameTexts("[ FOLIAN Help ]");
  for (int row = 5; row <= 23; ++row) {
    // Two blank columns on each side of the 74 characters complete columns 1 to 78, and their w/n
    // colour differs from that of the text.
    spans.push_back({row, 1, "w/n", "  "});
    spans.push_back({row, 3, "bg/n", rows[row - 5]});
    spans.push_back({row, 77, "w/n", "  "});
  }
  return spans;
}

class SelectionScreenTest : public folian::testing::ScreenTest {
 protected:
  // Queue the whole script before calling this. Tests that ignore the result rely on the
  // expectations inside their checks.
  RunEnd runSelection() {
    return run([](ui::Session& s) { DOCENTRY(s); });
  }
  void expectShown(const std::vector<Span>& spans, std::string_view what) {
    expectSpans(console.screen(), spans, what);
  }
};

TEST_F(SelectionScreenTest, FirstPassShowsFramesEntriesBarAndTheDateLine) {
  backend.setTime(at(1988, 9, 21, 14, 5, 9));
  std::vector<Span> firstPass =
      joined(joined(folian::testing::mainFrames(), folian::testing::titleRows(ui::kNoticeLine)),
             entries(1));
  // The bar starts on the first entry, so row 12 must be blank beside Exit. On row 17 the hour 14
  // becomes 2, padded with a blank to two places.
  firstPass = joined(firstPass, {
                                    {12, 15, "bg/n", std::string(54, ' ')},  // Exit's is wiped
                                    {17, 1, "w/n", "   "},
                                    {17, 4, "bg/n", "Good Afternoon,"},
                                    {17, 20, "bg/n", "today is"},
                                    {17, 29, "bg/n", "Wednesday,"},
                                    {17, 40, "bg/n", "Sep 21 1988"},
                                    {17, 52, "bg/n", "the time is"},
                                    {17, 64, "bg/n", " 2:05:09 pm."},
                                });
  firstPass = joined(
      firstPass,
      {
          {18, 4, "bg/n",
           "Move the colorbar up or down to position it on the name of the database"},
          {19, 4, "bg/n",
           "you desire to work with during this session. Once the bar is positioned,"},
          {20, 4, "bg/n", "press Enter <◄─┘> to select that database. If you require help, press "},
          {21, 4, "bg/n",
           "the <F1> key for a help screen, or press the <F2> key to view the Program"},
          {22, 4, "bg/n", "documentation from the console (monitor)."},
      });
  // The check captures firstPass by reference, which works because the run takes place before the
  // test returns.
  backend.check([&] { expectShown(firstPass, "the first pass"); });
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

struct ClockCase {
  int hour, minute, second;
  const char* greeting;
  const char* clock;
};

// The cases sit on both sides of the changes at noon and 18:00. The hour after midnight reads 0,
// not 12, while the hour after noon keeps 12.
TEST_F(SelectionScreenTest, GreetingAndClockFollowTheHour) {
  const ClockCase cases[] = {
      {0, 30, 0, "Good Morning  ", " 0:30:00 am"},   {11, 59, 59, "Good Morning  ", "11:59:59 am"},
      {12, 30, 0, "Good Afternoon", "12:30:00 pm"},  {13, 0, 0, "Good Afternoon", " 1:00:00 pm"},
      {17, 59, 59, "Good Afternoon", " 5:59:59 pm"}, {18, 0, 0, "Good Evening  ", " 6:00:00 pm"},
      {23, 59, 59, "Good Evening  ", "11:59:59 pm"},
  };
  for (const ClockCase& c : cases) {
    // A separate harness for each case gives it its own clock, script and console, so no state
    // carries over from the case before.
    folian::testing::ScreenHarness harness;
    harness.backend.setTime(at(2026, 12, 22, c.hour, c.minute, c.second));
    harness.backend.check([&] {
      expectSpans(harness.console.screen(),
                  {{17, 4, "bg/n", c.greeting}, {17, 64, "bg/n", c.clock}}, c.clock);
    });
    harness.run([](ui::Session& s) { DOCENTRY(s); });
  }
}

TEST_F(SelectionScreenTest, ClockMovesWhileWaitingButTheDateOnlyAfterAKey) {
  backend.setTime(at(2026, 12, 22, 23, 59, 58));  // a Tuesday
  backend.check([&] {
    expectShown({{17, 64, "bg/n", "11:59:58 pm"}, {17, 4, "bg/n", "Good Evening  "}}, "at first");
  });
  // Three seconds from 23:59:58 lead to 0:00:01 on the next day. The clock and greeting follow at
  // once, but the weekday and date stay as they were painted.
  backend.idle(3);
  backend.check([&] {
    expectShown({{17, 64, "bg/n", " 0:00:01 am"},
                 {17, 4, "bg/n", "Good Morning  "},
                 {17, 29, "bg/n", "Tuesday  "},
                 {17, 40, "bg/n", "Dec 22 2026"}},
                "past midnight, no key");
  });
  // Home leaves the bar where it already is, on the first entry, so the key's visible effect is
  // the new date.
  backend.key(key::kHome);
  backend.check([&] {
    expectShown({{17, 29, "bg/n", "Wednesday"}, {17, 40, "bg/n", "Dec 23 2026"}}, "after a key");
  });
  runSelection();
}

TEST_F(SelectionScreenTest, BarMovesAndWraps) {
  struct Move {
    int key;
    int entry;
  };
  // Each expected entry depends on the moves before it: Up from 1 wraps to 3, Down from 3 wraps to
  // 1, and the last Up goes from 3 to 2. Reordering the rows changes what they should expect.
  const Move moves[] = {{key::kUp, 3},   {key::kDown, 1}, {key::kDown, 2},
                        {key::kDown, 3}, {key::kDown, 1}, {key::kEnd, 3},
                        {key::kHome, 1}, {key::kEnd, 3},  {key::kUp, 2}};
  for (const Move& move : moves) {
    backend.key(move.key);
    // The move is copied into the check because the check runs later, in runSelection, when this
    // loop is over.
    backend.check(
        [&, move] { expectShown(entries(move.entry), "after key " + std::to_string(move.key)); });
  }
  backend.check([&] {
    // Moving off an entry wipes its message; the new entry shows its own.
    expectShown({{12, 15, "bg/n", std::string(54, ' ')}}, "Exit's message wiped");
  });
  runSelection();
}

TEST_F(SelectionScreenTest, HelpScreenShowsItsTextAndPutsTheScreenBack) {
  video::Screen before;
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF1);
  backend.check([&] { expectShown(helpPage(), "the help"); });
  backend.key(key::kEsc);  // any key, Esc included, only ends the help
  backend.check([&] { expectScreen(console.screen(), before, "after the help"); });
  // Esc on the selection screen itself would give kProgramEnd, so running out of script shows that
  // the help consumed the key.
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

class InvalidKeyTest : public SelectionScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(InvalidKeyTest, RingsShowsTheBoxAndChangesNothing) {
  video::Screen before;
  // With the bar on the second entry, a wrong reset to the first would show up after the box.
  backend.key(key::kDown);
  backend.check([&] { before = console.screen(); });
  backend.key(GetParam());
  backend.check([&] {
    EXPECT_EQ(backend.beepCount(), 1);
    // The box is painted over the earlier screen and the whole result compared, so a change
    // outside the box fails too.
    expectScreen(console.screen(),
                 folian::testing::paint(before, folian::testing::invalidEntryBox(17)), "the box");
  });
  backend.key(key::kF3);
  backend.check([&] {
    expectScreen(console.screen(), before, "after the box");
    expectShown(entries(2), "the bar where it was");
  });
  runSelection();
}

// A letter of no entry, a typed "↑" (byte 18h, not Down) and a character the page lacks.
INSTANTIATE_TEST_SUITE_P(Keys, InvalidKeyTest,
                         ::testing::Values(int{'x'}, key::typedCharacter(0x18), key::kUnholdable));

TEST_F(SelectionScreenTest, EscAndExitEndWithAnEmptyScreenAndTheCursorShown) {
  for (bool viaExit : {false, true}) {
    folian::testing::ScreenHarness harness;
    // Without hiding the cursor first, the final check could pass even if leaving never showed it
    // again.
    harness.video.CURSOFF();  // as the program start does
    if (viaExit) {
      // Up from the first entry wraps to Exit.
      harness.backend.key(key::kUp).key(key::kEnter);
    } else {
      harness.backend.key(key::kEsc);
    }
    EXPECT_EQ(harness.run([](ui::Session& s) { DOCENTRY(s); }), RunEnd::kProgramEnd);
    expectScreen(harness.console.screen(), video::Screen{}, viaExit ? "Exit" : "Esc");
    EXPECT_FALSE(video::cursorHidden(harness.console.cursor().shape));
  }
}

TEST_F(SelectionScreenTest, ManualRunsTheViewerAndTheScreenComesBack) {
  session.settings.manualCommand = {"/usr/bin/man", "-l", "folian.1"};
  video::Screen before;
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF2);
  // The size is asserted first because indexing an empty command list would be undefined. The
  // failing status is set inside this check so that it affects the second F2 only; set before the
  // run, it would make the first fail as well.
  backend.check([&] {
    ASSERT_EQ(backend.commands().size(), 1u);
    EXPECT_EQ(backend.commands()[0], session.settings.manualCommand);
    expectScreen(console.screen(), before, "after the manual");
    backend.setCommandStatus(-1);  // the next run cannot start the viewer
  });
  backend.key(key::kF2);
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 5, 19);
    EXPECT_NE(box.find("/usr/bin/man -l folian.1"), std::string::npos) << box;
  });
  backend.key(key::kEnter);
  backend.check([&] { expectScreen(console.screen(), before, "after the box"); });
  runSelection();
}

// No catalogs are created here, so Enter on the first entry finds an empty folder.
TEST_F(SelectionScreenTest, AMissingCatalogIsExplainedAndTheScreenComesBack) {
  backend.key(key::kEnter);
  backend.check([&] {
    EXPECT_EQ(backend.beepCount(), 1);
    const std::string box = folian::testing::rowsText(console.screen(), 5, 19);
    EXPECT_NE(box.find("holds no catalog"), std::string::npos) << box;
    const std::string folder = dir.path().lexically_normal().string();
    // Just the first 40 characters of the folder are compared, so the match does not depend on how
    // the box shows the rest of a long path.
    EXPECT_NE(box.find("The folder " + folder.substr(0, 40)), std::string::npos) << box;
    EXPECT_NE(box.find("folian-admin init " + folder.substr(0, 40)), std::string::npos) << box;
    EXPECT_NE(box.find("Press Any Key To Continue"), std::string::npos);
  });
  backend.key(key::kEnter);
  backend.check([&] {
    // The title of row 23 is gone again.
    expectShown(joined(entries(1), clearedWindow(23, 1, 23, 78)), "after the box");
  });
  runSelection();
}

TEST_F(SelectionScreenTest, ReturningFromTheMainMenuShowsTheScreenAgainOnTheCatalogJustUsed) {
  createCatalogs(true);
  // Choosing the second entry distinguishes a bar that returns to the catalog just used from one
  // that restarts at the top.
  backend.key(key::kDown).key(key::kEnter);
  backend.check([&] {
    expectShown({{11, 27, "bg/n", "Computer"}}, "the main menu");
    EXPECT_EQ(session.vars.DBNAM, "Computer");
  });
  backend.key(key::kF3);
  backend.check([&] {
    // Nothing of the main menu's bar or of the row-23 title is left.
    expectShown(joined(joined(entries(2), folian::testing::titleRows(ui::kNoticeLine)),
                       joined(joined(clearedWindow(23, 1, 23, 78), clearedWindow(2, 1, 2, 78)),
                              folian::testing::mainFrames())),
                "back from the main menu");
  });
  // F3 left only the main menu: the selection screen is still waiting for a key when the script
  // ends.
  EXPECT_EQ(runSelection(), RunEnd::kScriptExhausted);
}

}  // namespace
}  // namespace folian::app
