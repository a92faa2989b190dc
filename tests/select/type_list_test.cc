/*
 * Plays scripted keys against DLISTCAT() and compares the resulting screens with expected ones
 * built here from spans of row, column, colour and text. contentPass() and entryRow() derive those
 * spans from the two entry tables, and firstScreen() adds frames, title rows and clock. A test
 * first queues keys and checks on the backend and then runs the list, so the check lambdas fire
 * during the run, at their place in the script. Tests that loop over cases give each case a
 * harness of its own. How the run ended tells whether the list returned or was still waiting for
 * keys.
 */
#include "select/type_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::select {
namespace {

using folian::testing::busyScreen;
using folian::testing::clearedWindow;
using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::mainFrames;
using folian::testing::paint;
using folian::testing::rowFiveClock;
using folian::testing::RunEnd;
using folian::testing::Span;
using folian::testing::titleRows;
namespace key = video::key;

constexpr std::uint8_t kBar = 0x70;  // n/w

// Both strings carry their trailing blanks, because they are drawn as they stand: the name's
// length is the width of the colorbar, and the 55 characters of a description fill columns 19 to
// 73.
struct ListEntry {
  const char* name;
  const char* description;
};

// The entries of both lists as the type list shows them.
constexpr std::array<ListEntry, 8> kComputerEntries = {{
    {"Programming", "Prgramming tutorials, primiers, aids, techniques, tips "},
    {"Software   ", "Software package manuals, documentation, tutorials     "},
    {"Reference  ", "Manuals, books, magazines, programs, etc used for ref. "},
    {"Hardware   ", "Manuals, magazines, etc. used for hardware references  "},
    {"Utility    ", "Manuals, documentation, etc. for DOS Utility programs  "},
    {"Game       ", "Manuals, documentation, etc. for Micro-Computer games  "},
    {"*          ", "Display all Types alphabetically by Title              "},
    {"Return     ", "Leave this screen and return to the Mainmenu           "},
}};
// The first six names are 14 wide, but "*" and "Return" keep the width of 11 that the Computer
// list uses, so the colorbar is narrower on the last two entries of this list.
constexpr std::array<ListEntry, 8> kRegularEntries = {{
    {"Novel         ", "Hardcover and paperback Novels, Mysteries, Dramas, etc."},
    {"Biography     ", "Hardcover and paperback Biographies                    "},
    {"Auto-Biography", "Hardcover and paperback Auto-Biographies               "},
    {"Fiction       ", "Hardcover and paperback Fiction                        "},
    {"Non-Fiction   ", "Hardcover and paperback Non-Fiction                    "},
    {"Text          ", "Text and Reference books                               "},
    {"*          ", "Display all Types alphabetically by Title              "},
    {"Return     ", "Leave this screen and return to the Mainmenu           "},
}};

const std::array<ListEntry, 8>& entriesOf(std::string_view dbnam) {
  return dbnam == "Regular" ? kRegularEntries : kComputerEntries;
}

const std::string kLegend =
    "── Move Colorbar UP ↑ or DOWN ↓ and press Enter <◄─┘> or <F1> for Help ──";

// Entries count from 1 and stand on every second row: entry 1 on row 7, entry 8 on row 21.
int rowOf(int entry) {
  return 2 * entry + 5;
}

// Rows 5 to 23 of the list with entry `highlighted` under the colorbar and the description of
// `left` blanked.
std::vector<Span> contentPass(std::string_view dbnam, int highlighted, int left) {
  const auto& entries = entriesOf(dbnam);
  std::vector<Span> spans = {
      {5, 3, "gr+/n", "Type:"},
      {5, 19, "gr+/n", "Examples:"},
      {5, 35, "gr+/n", "Database in Use:"},
      {5, 52, "bg/n", std::string(dbnam)},
  };
  for (int entry = 1; entry <= 8; ++entry) {
    spans.push_back({rowOf(entry), 3, "bg/n", entries[entry - 1].name});
  }
  spans.push_back({rowOf(left), 19, "bg/n", std::string(55, ' ')});
  // This names cells already listed in bg/n above, so it must come after them for the colorbar's
  // n/w to win.
  spans.push_back({rowOf(highlighted), 3, "n/w", entries[highlighted - 1].name});
  spans.push_back({rowOf(highlighted), 19, "g/n", entries[highlighted - 1].description});
  spans.push_back({23, 3, "bg/n", kLegend});
  return spans;
}

// The whole row of an entry: its name in the colorbar and its description when it is
// `highlighted`, else the plain name and no description (blanks: those of the clear window, or
// the content pass's where the entry was highlighted before), the rest blank inside the frame.
std::vector<Span> entryRow(std::string_view dbnam, int entry, bool highlighted) {
  const ListEntry& shown = entriesOf(dbnam)[entry - 1];
  const int row = rowOf(entry);
  // The blanks after the name take up what it leaves before column 19: in the Regular list
  // "Novel", padded to 14, ends before column 17 and leaves 2, while "*", padded to 11, leaves 5.
  const int nameEnd = 3 + static_cast<int>(std::strlen(shown.name));
  // The spans meet without gaps from column 0 to 79, so a stray character anywhere in the row is
  // caught.
  return {
      {row, 0, "gr+/n", "║"},
      {row, 1, "w/n", "  "},
      {row, 3, highlighted ? "n/w" : "bg/n", shown.name},
      {row, nameEnd, "w/n", std::string(static_cast<std::size_t>(19 - nameEnd), ' ')},
      {row, 19, highlighted ? "g/n" : "", highlighted ? shown.description : std::string(55, ' ')},
      {row, 74, "w/n", std::string(5, ' ')},
      {row, 79, "gr+/n", "║"},
  };
}

// The entry whose name is drawn in the colorbar; -1 when none is, -2 when several are.
int barEntryOf(const video::Console& console) {
  int found = -1;
  for (int entry = 1; entry <= 8; ++entry) {
    // Only the first cell of each name is examined. A second hit turns the result to -2, and it
    // stays there, since -2 is not -1 either.
    if (console.screen().at(rowOf(entry), 3).attr == kBar) found = found == -1 ? entry : -2;
  }
  return found;
}

// The whole screen of the list right after it is entered, clock included.
video::Screen firstScreen(std::string_view dbnam, const std::string& clock) {
  // Entry 1 starts under the colorbar, and the description blanked on the first pass is that of
  // entry 8, as if the bar had just wrapped down from there.
  return paint(video::Screen{}, joined(joined(joined(mainFrames(), titleRows(ui::kNoticeLine)),
                                              contentPass(dbnam, 1, 8)),
                                       rowFiveClock(clock)));
}

// Starts each test with catalogs created, the clock at 14:05:09 and "Regular" as the database; a
// test that needs another time or mode sets it before runList().
class TypeListTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(1988, 9, 21, 14, 5, 9));
    session.vars.DBNAM = "Regular";
  }

  // Keys and checks have to be queued before this call, which plays them; it yields kReturned when
  // the list itself returned and kScriptExhausted when the script ran out first.
  RunEnd runList() {
    return run([](ui::Session& s) { DLISTCAT(s); });
  }

  // As the main menu hands over: its screen saved, the insides of both frames blank.
  void enterFromTheMainMenu(const video::Screen& menuScreen) {
    // The menu screen must be saved before the insides are cleared, or Esc would bring back blank
    // frames.
    console.screen() = menuScreen;
    console.saveScreen();
    ui::clearInsideFrames(video);
  }
};

TEST_F(TypeListTest, FirstScreenOfEachCatalog) {
  ASSERT_EQ(ui::kNoticeLine.size(), 40u);
  for (const char* dbnam : {"Computer", "Regular"}) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.backend.setTime(folian::testing::localTime(1988, 9, 21, 14, 5, 9));
    harness.session.vars.DBNAM = dbnam;
    harness.backend.check(
        [&] { expectScreen(harness.console.screen(), firstScreen(dbnam, " 2:05:09 pm"), dbnam); });
    EXPECT_EQ(harness.run([](ui::Session& s) { DLISTCAT(s); }), RunEnd::kScriptExhausted);
  }
}

TEST_F(TypeListTest, ClockRunsWhileWaiting) {
  // Two seconds before noon, so that three seconds of idling carry through seconds, minutes and
  // hours and switch am to pm.
  backend.setTime(folian::testing::localTime(2026, 12, 22, 11, 59, 58));
  backend.check([&] { expectSpans(console.screen(), rowFiveClock("11:59:58 am"), "at entry"); });
  backend.idle(3);
  backend.check([&] { expectSpans(console.screen(), rowFiveClock("12:00:01 pm"), "3 s later"); });
  runList();
}

// An empty `keys` stands for the list as it was entered, with the bar on entry 1.
struct BarCase {
  std::vector<int> keys;
  int entry;  // the entry under the colorbar afterwards
};

// The eight entries form a ring: Up from 1 gives 8 and a second Up gives 7, while Down from 8
// gives 1. Home and End jump to 1 and 8.
TEST_F(TypeListTest, BarMovesAndWrapsWithItsWidthAndOnlyItsDescription) {
  const BarCase cases[] = {
      {{}, 1},
      {{key::kUp}, 8},
      {{key::kUp, key::kDown}, 1},
      {{key::kUp, key::kUp}, 7},
      {{key::kEnd}, 8},
      {{key::kEnd, key::kDown}, 1},
      {{key::kDown, key::kDown}, 3},
      {{key::kDown, key::kDown, key::kHome}, 1},
      {{key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown}, 7},
  };
  for (const char* dbnam : {"Computer", "Regular"}) {
    for (const BarCase& c : cases) {
      folian::testing::ScreenHarness harness;
      harness.createCatalogs();
      harness.session.vars.DBNAM = dbnam;
      for (int k : c.keys) harness.backend.key(k);
      harness.backend.check([&] {
        const std::string where = std::string(dbnam) + ", " + std::to_string(c.keys.size()) +
                                  " keys, entry " + std::to_string(c.entry);
        std::vector<Span> rows;
        for (int entry = 1; entry <= 8; ++entry) {
          // All eight rows are compared, not just the highlighted one, so a colorbar or
          // description left behind by an earlier key shows up too.
          rows = joined(rows, entryRow(dbnam, entry, entry == c.entry));
        }
        expectSpans(harness.console.screen(), rows, where);
      });
      harness.run([](ui::Session& s) { DLISTCAT(s); });
    }
  }
}

TEST_F(TypeListTest, EscRightAfterEnteringPutsBackTheMainMenuScreen) {
  const video::Screen menuScreen = busyScreen();
  enterFromTheMainMenu(menuScreen);
  // No box or form has opened since the menu screen was saved, so the buffer still holds it and
  // Esc can put it back.
  backend.key(key::kEsc);
  ASSERT_EQ(runList(), RunEnd::kReturned);
  expectScreen(console.screen(), menuScreen, "after Esc");
  EXPECT_EQ(session.vars.TYPEREC, "");
}

// After each of these the one screen buffer is empty, so Esc has nothing to put back: the list
// leaves the frames with blank insides.
TEST_F(TypeListTest, AfterAHelpABoxAMessageOrAHandOverEscFindsNothingToRestore) {
  addRecords("REGULAR", {"NOVEL", "TEXT"});
  struct Case {
    const char* what;
    // SEL is the mode the list was entered in: 1 Add, 2 Change, 3 Delete, 4 Locate, 5 Print, as
    // the titles in the help test show.
    int SEL;
    std::vector<int> keys;
  } cases[] = {
      {"help", 2, {key::kF1, 'x'}},
      {"invalid-entry box", 2, {key::kLeft, 'x'}},
      {"\"*\" in Add mode", 1, {key::kUp, key::kUp, key::kEnter, 'x'}},
      {"add form", 1, {key::kEnter, key::kEsc}},
      {"title picker left with Esc", 4, {key::kEnter, key::kEsc}},
  };
  const video::Screen framesOnly = paint(video::Screen{}, mainFrames());
  for (const Case& c : cases) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.session.vars.DBNAM = "Regular";
    harness.session.vars.SEL = c.SEL;
    harness.console.screen() = busyScreen();
    harness.console.saveScreen();
    ui::clearInsideFrames(harness.video);
    // The case's keys open something and close it again; the Esc queued after them is the one that
    // reaches the list. For the add form, the first Esc closes the form and the second leaves the
    // list.
    for (int k : c.keys) harness.backend.key(k);
    harness.backend.key(key::kEsc);
    ASSERT_EQ(harness.run([](ui::Session& s) { DLISTCAT(s); }), RunEnd::kReturned) << c.what;
    expectScreen(harness.console.screen(), framesOnly, c.what);
  }
}

TEST_F(TypeListTest, ReturnLeavesWithBlankInsidesAndRestoresNothing) {
  const video::Screen menuScreen = busyScreen();
  enterFromTheMainMenu(menuScreen);
  backend.key(key::kEnd).key(key::kEnter);
  ASSERT_EQ(runList(), RunEnd::kReturned);
  expectScreen(console.screen(), paint(video::Screen{}, mainFrames()), "after Return");
  console.restoreScreen();  // the main menu's screen is still in the buffer
  expectScreen(console.screen(), menuScreen, "restored afterwards");
}

TEST_F(TypeListTest, F1ShowsTheHelpOfTheModeAndAnyKeyBringsTheListBackAsItWas) {
  struct Case {
    int SEL, PSEL;
    const char* title;
    int helpKey;
  } cases[] = {
      {1, 0, "[ Add Help ]", key::kEsc},    {2, 0, "[ Change Help ]", key::kEnter},
      {3, 0, "[ Delete Help ]", key::kF1},  {4, 0, "[ Locate Help ]", 'q'},
      {5, 3, "[ Print Help ]", key::kDown},
  };
  for (const Case& c : cases) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.session.vars.DBNAM = "Computer";
    harness.session.vars.SEL = c.SEL;
    harness.session.vars.PSEL = c.PSEL;
    video::Screen before;
    // The bar is moved to entry 2 first, so a list redrawn from its start would not match
    // `before`.
    harness.backend.key(key::kDown).check([&] { before = harness.console.screen(); });
    harness.backend.key(key::kF1).check([&] {
      expectSpans(harness.console.screen(), folian::testing::helpFrameTexts(c.title), c.title);
    });
    // Several of the closing keys, such as Esc, Down and Enter, mean something to the list. If one
    // got through, the screen would differ from `before` or the run would end with kReturned.
    harness.backend.key(c.helpKey).check(
        [&] { expectScreen(harness.console.screen(), before, c.title); });
    EXPECT_EQ(harness.run([](ui::Session& s) { DLISTCAT(s); }), RunEnd::kScriptExhausted)
        << c.title << ": the key that ended the help reached the list";
  }
}

TEST_F(TypeListTest, KeysWithoutAMeaningShowTheInvalidEntryBox) {
  const std::vector<Span> box = folian::testing::invalidEntryBox(17);
  for (int invalid : {key::kLeft, key::kRight, key::kPgUp, key::kPgDn, int{'a'}, key::kF2}) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.session.vars.DBNAM = "Regular";
    video::Screen before;
    harness.backend.key(key::kDown).check([&] { before = harness.console.screen(); });
    harness.backend.key(invalid).check([&] {
      EXPECT_EQ(harness.backend.beepCount(), 1) << invalid;
      expectScreen(harness.console.screen(), paint(before, box), "box");
      EXPECT_EQ(harness.console.colour().standard, 0x0E) << "awaited in gr+/n";
    });
    // Enter closes the box and must be consumed by it: passed on, it would open the catalog for
    // entry 2.
    harness.backend.key(key::kEnter).check([&] {
      expectScreen(harness.console.screen(), before, "after the box");
    });
    harness.run([](ui::Session& s) { DLISTCAT(s); });
  }
}

// Enter opens the catalog (type order for a type, title order for "*"), sets TYPEREC and hands
// over; the list then shows again, the colorbar on the same entry.
TEST_F(TypeListTest, EnterOpensTheCatalogSetsTYPERECAndTheListComesBack) {
  // Type order (NOVEL before TEXT) is ZOO, MID, ABC; title order ABC, MID, ZOO.
  addRecords("REGULAR", {"NOVEL", "TEXT", "NOVEL"});
  {
    // The block ends the table's life before its files are copied into the harness of each case.
    data::Table t(dir.path());
    t.open("REGULAR", {"RTYPE", "RTITLE"});
    for (auto [record, title] : {std::pair{1u, "ZOO"}, {2u, "ABC"}, {3u, "MID"}}) {
      t.goRecord(record);
      t.replace(catalog::kTitle, title);
    }
  }
  struct Case {
    const char* what;
    int SEL, PSEL;
    std::vector<int> toEntry;  // the keys that bring the colorbar to the entry
    std::vector<int> closing;  // the keys that close the screen Enter opens
    const char* TYPEREC;
    int entry;
    // Null where the order of the open table is not checked.
    const char* firstTitle = nullptr;      // of the open table afterwards (the browse)
    std::vector<std::string> picked = {};  // the titles the picker lists
  } cases[] = {
      {"Add, Text", 1, 0, {key::kEnd, key::kUp, key::kUp}, {key::kEsc}, "TEXT", 6},
      {"Add, Novel", 1, 0, {}, {key::kEsc}, "NOVEL", 1},
      // The browse: "N" at the question after the three records; for a type no record has, one
      // blank block and "Press any key to continue...".
      {"Print, *", 5, 3, {key::kUp, key::kUp}, {'N'}, "*", 7, "ABC"},
      {"Print, Auto-Biography",
       5,
       3,
       {key::kDown, key::kDown},
       {key::kEnter},
       "AUTO-BIOGRAPHY",
       3,
       "ZOO"},
      {"Change, Text",
       2,
       0,
       {key::kEnd, key::kUp, key::kUp},
       {key::kEsc},
       "TEXT",
       6,
       nullptr,
       {"ABC"}},
      {"Locate, Novel", 4, 0, {}, {key::kEsc}, "NOVEL", 1, nullptr, {"ZOO", "MID"}},
      {"Delete, *",
       3,
       0,
       {key::kUp, key::kUp},
       {key::kEsc},
       "*",
       7,
       nullptr,
       {"ABC", "MID", "ZOO"}},
      // No record has this type: the picker hands nothing over, and the form says so.
      {"Locate, Fiction", 4, 0, {key::kDown, key::kDown, key::kDown}, {key::kEnter}, "FICTION", 4},
  };
  for (const Case& c : cases) {
    folian::testing::ScreenHarness harness;
    // Takes the place of createCatalogs(): the case gets its own copy of the three titled records.
    std::filesystem::copy(dir.path(), harness.dir.path(), std::filesystem::copy_options::recursive);
    harness.session.vars.DBNAM = "Regular";
    harness.session.vars.SEL = c.SEL;
    harness.session.vars.PSEL = c.PSEL;
    video::Screen before;
    for (int k : c.toEntry) harness.backend.key(k);
    // Taken once the bar has reached the entry, just before Enter, so the comparison after closing
    // also covers the bar's position.
    harness.backend.check([&] { before = harness.console.screen(); });
    harness.backend.key(key::kEnter);
    if (!c.picked.empty()) {
      harness.backend.check([&] {
        std::vector<Span> lines;
        for (std::size_t i = 0; i < c.picked.size(); ++i) {
          lines.push_back({7 + static_cast<int>(i), 8, "bg/n", c.picked[i]});
        }
        // Blanks on the row after the last title show that the picker lists no more: for Novel,
        // ZOO is on row 7, MID on row 8 and row 9 is blank.
        lines.push_back({7 + static_cast<int>(c.picked.size()), 8, "w/n", "   "});
        expectSpans(harness.console.screen(), lines, c.what);
      });
    }
    for (int k : c.closing) harness.backend.key(k);
    harness.backend.check([&] {
      EXPECT_EQ(harness.session.vars.TYPEREC, c.TYPEREC) << c.what;
      EXPECT_EQ(barEntryOf(harness.console), c.entry) << c.what;
      expectScreen(harness.console.screen(), before, c.what);
      if (c.firstTitle != nullptr) {
        // goTop() goes to the first record in the order the browse left in force: ABC by title,
        // ZOO by type. Only three characters are compared, which leaves out any padding of the
        // field.
        harness.table.goTop();
        EXPECT_EQ(harness.table.field(catalog::kTitle).substr(0, 3), c.firstTitle) << c.what;
      }
    });
    EXPECT_EQ(harness.run([](ui::Session& s) { DLISTCAT(s); }), RunEnd::kScriptExhausted) << c.what;
  }
}

TEST_F(TypeListTest, AllTypesInAddModeIsRefusedWithAMessage) {
  addRecords("REGULAR", {"NOVEL", "TEXT"});
  session.vars.SEL = 1;
  video::Screen before;
  // Up from entry 1 wraps to "Return" and then reaches "*", entry 7, whose row is 2 * 7 + 5 = 19:
  // the message covers its description, which must be back afterwards.
  backend.key(key::kUp).key(key::kUp).check([&] { before = console.screen(); });
  backend.key(key::kEnter).check([&] {
    expectScreen(
        console.screen(),
        paint(before,
              joined(clearedWindow(19, 19, 20, 73),
                     {{19, 19, "gr+/r", "Not valid in Add mode, press any key to continue..."}})),
        "the message");
    EXPECT_EQ(console.colour().standard, 0x03) << "awaited in bg/n";
    EXPECT_EQ(session.vars.TYPEREC, "*");
  });
  backend.key(key::kEsc).check(
      [&] { expectScreen(console.screen(), before, "after the message"); });
  EXPECT_EQ(runList(), RunEnd::kScriptExhausted) << "the key that closed the message left";
}

}  // namespace
}  // namespace folian::select
