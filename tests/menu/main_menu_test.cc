/*
 * Plays scripted keys, clock times and idle seconds against MAINMENU and compares the screen, the
 * session variables and the usage table with literal expectations. A test queues its steps on
 * backend first; they are played in order once runMenu or run starts the menu, so a check sees
 * what the steps before it left. The RunEnd that comes back tells how the menu was left: the
 * script ran out while it still waited, it returned to its caller, or the program ended. Stored
 * dates are then read through a separate Table on the same directory.
 */
#include "menu/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/counting.h"
#include "data/error.h"
#include "support/fault_env.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "video/clock.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::menu {
namespace {

using folian::testing::clearedWindow;
using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

constexpr auto at = folian::testing::localTime;

// 70 characters: drawn from column 6, it ends in column 75, just before the arrow at column 76.
// barRow cuts the highlight out of it, so moving a word here changes the expected segment too.
const std::string kLine = "   Add     Change       Delete       Locate      Print       Exit     ";

// Row 2: the bar with the highlight segment of the option that starts in column `first`, drawn
// over it, and nothing else in the colorbar's colour.
std::vector<Span> barRow(int first) {
  // The segment comes after the line because it overlays eight of its columns. The index into
  // kLine is the screen column less 6: first = 16 takes substr(10, 8), the word Change with a
  // blank on each side.
  return {{2, 1, "w/n", " "},
          {2, 2, "bg/n", "─►"},
          {2, 4, "w/n", "  "},
          {2, 6, "bg/n", kLine},
          {2, 76, "bg/n", "◄─"},
          {2, first, "n/w", kLine.substr(static_cast<std::size_t>(first - 6), 8)},
          {2, 78, "w/n", " "}};
}

// The message of the option on row 6 inside the message box.
std::vector<Span> message(const std::string& text) {
  // Texts carry their own centring blanks, mostly to a width of 50 (columns 15 to 64). Pass the
  // padding too, or the cells at the ends go unchecked.
  return {{6, 15, "g/n", text}};
}

class MainMenuTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(at(2026, 12, 22, 9, 5, 33));
  }

  // Counts the catalog as the opening does and runs its main menu under the script.
  RunEnd runMenu(std::string_view dbnam) {
    session.vars.DBNAM = std::string(dbnam);
    // MAINMENU shows the counts held in session.vars, so they are filled in before it runs. dbnam
    // must be a name that findCatalog knows, as the result is dereferenced directly.
    catalog::countRecords(session.table, *catalog::findCatalog(dbnam), session.vars);
    return run([](ui::Session& s) { MAINMENU(s); });
  }

  // Reads the date back from disk through a second Table, so callers close session.table first.
  // The argument is the key of the usage row in capitals, REGULAR, not the DBNAM spelling Regular.
  data::Date usageDate(std::string_view catalog) {
    data::Table table(dir.path());
    table.open(catalog::kUsageTable);
    table.locate(catalog::kUsageCatalog, catalog);
    return table.dateField(catalog::kUsageDate);
  }

  void expectShown(const std::vector<Span>& spans, std::string_view what) {
    expectSpans(console.screen(), spans, what);
  }
};

// Six records are added but the type rows sum to 4 (Novel 2, Auto-bgrphy 1, Non-Fiction 1): the
// blank type and POETRY have no row of their own, yet count in the total.
TEST_F(MainMenuTest, ContentPassOfTheRegularCatalog) {
  addRecords("REGULAR", {"NOVEL", "NOVEL", "AUTO-BIOGRAPHY", "NON-FICTION", "", "POETRY"});
  // The content pass over the frames, as the main menu draws it, row by row.
  std::vector<Span> screen =
      joined(joined(folian::testing::mainFrames(), clearedWindow(1, 1, 1, 78)),
             clearedWindow(3, 1, 3, 78));
  screen = joined(screen, barRow(6));
  screen = joined(screen, {{5, 2, "bg/n", "┌" + folian::testing::repeated("─", 75) + "┐"},
                           {6, 2, "bg/n", "│"},
                           {6, 78, "bg/n", "│"},
                           {7, 2, "bg/n", "└" + folian::testing::repeated("─", 75) + "┘"}});
  screen = joined(screen, message("      Add a record to your regular database      "));
  screen = joined(screen, clearedWindow(8, 30, 8, 50));
  // The total is right-aligned in nine columns (26 to 34), a type count in four (39 to 42) after a
  // twelve-character label. An empty date shows its slashes with blanks around them.
  screen = joined(screen, {
                              {9, 5, "g/n", "Database Information:"},
                              {11, 5, "g/n", "Database In Use     :"},
                              {11, 27, "bg/n", "Regular"},
                              {12, 5, "g/n", "Indexed On          :"},
                              {12, 27, "bg/n", "Title"},
                              {13, 27, "bg/n", "Type"},
                              {14, 5, "g/n", "Number of Records   :"},
                              {14, 26, "bg/n", "        6"},
                              {15, 5, "g/n", "Last Date in Use    :"},
                              {15, 27, "bg/n", "  /  /  "},
                              {16, 5, "g/n", "Record Types/qty    :"},
                              {16, 27, "bg/n", "Novel      /   2"},
                              {17, 27, "bg/n", "Biography  /   0"},
                              {18, 27, "bg/n", "Auto-bgrphy/   1"},
                              {19, 27, "bg/n", "Fiction    /   0"},
                              {20, 27, "bg/n", "Non-Fiction/   1"},
                              {21, 27, "bg/n", "Text       /   0"},
                          });
  screen = joined(screen, {
                              {11, 50, "g/n", "Day   :"}, {11, 58, "bg/n", "Tuesday  "},
                              {12, 50, "g/n", "Month :"}, {12, 58, "bg/n", "December "},
                              {13, 50, "g/n", "Date  :"}, {13, 57, "bg/n", " 22nd"},
                              {14, 50, "g/n", "Year  :"}, {14, 57, "bg/n", " 2026"},
                              {15, 50, "g/n", "Time  :"}, {15, 58, "bg/n", " 9:05:33 am"},
                              {16, 50, "g/n", "Help  :"}, {16, 58, "bg/n", "<F1>"},
                              {17, 50, "g/n", "Manual:"}, {17, 58, "bg/n", "<F2>"},
                              {18, 50, "g/n", "Return:"}, {18, 58, "bg/n", "<F3>"},
                              {19, 50, "g/n", "Count :"}, {19, 58, "bg/n", "<F4>"},
                              {20, 50, "g/n", "System:"}, {20, 58, "bg/n", "<F5>"},
                              {21, 50, "g/n", "Quit  :"}, {21, 58, "bg/n", "<ESC>"},
                          });
  screen = joined(screen, folian::testing::titleLine(23));
  backend.check([&] {
    // Every other cell inside the frames stays blank.
    expectScreen(console.screen(), folian::testing::paint(video::Screen{}, screen),
                 "the content pass");
    EXPECT_EQ(console.colour().standard, folian::testing::attributeOf("bg/n"));
  });
  // No key is queued, so the script runs out while the menu still waits; another end would mean
  // that it left by itself.
  EXPECT_EQ(runMenu("Regular"), RunEnd::kScriptExhausted);
}

// A type count takes at least four columns and grows to the right instead of being cut: 9999 fills
// columns 39 to 42, 166767 runs on to 44. The field is blanked up to column 48 in its own colour,
// and column 49 lies outside it.
TEST_F(MainMenuTest, CountColumnsHoldZeroFourAndNineDigitsAndLongerTypeCountsWhole) {
  session.vars.DBNAM = "Computer";
  session.vars.HOWMANY = 123456789;
  session.vars.PRGTYP = 0;
  session.vars.SOFTYP = 9999;
  session.vars.REFTYP = 166767;
  // Ten digits end exactly in column 48, and the value is above 2147483647, so it does not fit a
  // signed 32-bit count.
  session.vars.HRDTYP = 4000000000;
  backend.check([&] {
    expectShown({{14, 5, "g/n", "Number of Records   :"},
                 {14, 26, "bg/n", "123456789"},
                 {16, 27, "bg/n", "Programming/   0"},
                 {17, 27, "bg/n", "Software   /9999"},
                 {18, 27, "bg/n", "Reference  /166767    "},
                 {18, 49, "w/n", " "},
                 {19, 27, "bg/n", "Hardware   /4000000000"},
                 {19, 49, "w/n", " "},
                 {21, 27, "bg/n", "Games      /   0"}},
                "counts of the Computer catalog");
  });
  run([](ui::Session& s) { MAINMENU(s); });

  folian::testing::ScreenHarness empty;
  empty.createCatalogs();
  empty.session.vars.DBNAM = "Regular";
  catalog::countRecords(empty.table, catalog::regularCatalog(), empty.session.vars);
  empty.backend.check([&] {
    expectSpans(empty.console.screen(),
                {{14, 25, "g/n", ":"}, {14, 26, "bg/n", "        0"}, {21, 39, "bg/n", "   0"}},
                "an empty catalog");
  });
  empty.run([](ui::Session& s) { MAINMENU(s); });
}

TEST_F(MainMenuTest, DaySuffixesAndDayAlignment) {
  // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21, 22, 23 and 31 follow their last
  // digit again.
  const std::pair<int, const char*> suffixes[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},
                                                  {11, "th"}, {12, "th"}, {13, "th"}, {21, "st"},
                                                  {22, "nd"}, {23, "rd"}, {24, "th"}, {31, "st"}};
  for (const auto& [day, suffix] : suffixes) EXPECT_EQ(daySuffix(day), suffix) << day;

  // One-digit and two-digit days must end in the same column, so both texts are five wide. The
  // time is noon, which shows as 12 pm and not as 0.
  for (int day : {3, 31}) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.session.vars.DBNAM = "Computer";
    harness.backend.setTime(at(2026, 12, day, 12, 0, 0));
    harness.backend.check([&] {
      expectSpans(harness.console.screen(),
                  {{13, 57, "bg/n", day == 3 ? "  3rd" : " 31st"},
                   {14, 57, "bg/n", " 2026"},
                   {15, 58, "bg/n", "12:00:00 pm"}},
                  "day " + std::to_string(day));
    });
    harness.run([](ui::Session& s) { MAINMENU(s); });
  }
}

TEST_F(MainMenuTest, BarMovesWrapsAndShowsEachOptionsMessage) {
  struct Step {
    int key;
    int first;            // the first column of the highlight segment, eight columns wide
    const char* message;  // Computer catalog
  };
  // The bar starts on Add, so the first Left wraps round to Exit and the next Right wraps back.
  // Five more Rights reach Exit one option at a time, and a sixth wraps again.
  const Step steps[] = {
      {key::kLeft, 65, "        Exit this program and return to DOS       "},
      {key::kRight, 6, "      Add a record to your computer database      "},
      {key::kRight, 16, "    Change a record in your computer database     "},
      {key::kRight, 29, "    Delete a record in your computer database     "},
      {key::kRight, 42, "Locate and view a record in your computer database"},
      {key::kRight, 53, "Print optional reports from your computer database"},
      {key::kRight, 65, "        Exit this program and return to DOS       "},
      {key::kRight, 6, "      Add a record to your computer database      "},
      {key::kEnd, 65, "        Exit this program and return to DOS       "},
      {key::kHome, 6, "      Add a record to your computer database      "},
  };
  for (const Step& step : steps) {
    backend.key(step.key);
    // step is copied because the check runs later, inside runMenu, when the loop is over.
    backend.check([&, step] {
      expectShown(joined(barRow(step.first), message(step.message)),
                  "after key " + std::to_string(step.key));
    });
  }
  runMenu("Computer");
}

// Letters could be left behind where a shorter message follows a longer one. Those of the Exit
// message lie in columns 23 to 57, which the new text, from 15 to 63, has to cover.
TEST_F(MainMenuTest, RegularMessagesLeaveNothingOfTheExitMessage) {
  backend.key(key::kEnd);
  backend.check(
      [&] { expectShown(message("        Exit this program and return to DOS       "), "Exit"); });
  backend.key(key::kLeft);
  backend.check([&] {
    // 49 characters, ending in column 63; column 64 keeps the Exit message's last blank.
    expectShown(
        {{6, 15, "g/n", "Print optional reports from your regular database"}, {6, 64, "g/n", " "}},
        "Print after Exit");
  });
  runMenu("Regular");
}

TEST_F(MainMenuTest, KeysWithNoMeaningShowTheBoxAndKeepTheHighlight) {
  // Moving off Add first tells a kept highlight from one that was reset to the first option.
  backend.key(key::kRight);
  for (int bad : {key::kUp, key::kDown, key::kPgUp, key::kPgDn, key::kF6, int('x'), int('Z')}) {
    backend.key(bad);
    backend.check([&, bad] {
      expectShown(folian::testing::invalidEntryBox(17), "key " + std::to_string(bad));
    });
    backend.key(key::kEnter);  // ends the box only
    backend.check([&] { expectShown(barRow(16), "after the box"); });
  }
  runMenu("Computer");
  EXPECT_EQ(backend.beepCount(), 7);
}

// Finding the bar on the option after Esc shows that the letter moved the highlight as well as
// opening the option. E is left to the next test, because it ends the program.
TEST_F(MainMenuTest, OptionLettersInEitherCaseCarryOutTheOption) {
  struct Letter {
    char letter;
    int first;  // the first column of its option's highlight segment
  };
  for (const Letter option : {Letter{'p', 53}, {'C', 16}, {'d', 29}, {'L', 42}, {'a', 6}}) {
    backend.key(option.letter);
    backend.key(key::kEsc);  // leaves the type list, or the print menu with its bar in PSEL
    backend.check([&, option] {
      expectShown(barRow(option.first), std::string(1, option.letter));
      // p comes first in the list, so the 0 expected after C fails if the 1 from the print menu is
      // left standing.
      EXPECT_EQ(session.vars.PSEL, option.letter == 'p' ? 1 : 0) << option.letter;
    });
  }
  runMenu("Regular");
}

TEST_F(MainMenuTest, LeavingStoresTodayInTheActiveCatalogsRowOnly) {
  struct Case {
    const char* dbnam;
    std::vector<int> keys;
  };
  // The ways out that end the program: Esc, the letter in either case, and Enter on Exit, reached
  // by End or by Left wrapping round from Add.
  const Case cases[] = {
      {"Regular", {key::kEsc}},  {"Regular", {'E'}},
      {"Regular", {'e'}},        {"Regular", {key::kEnd, key::kEnter}},
      {"Computer", {key::kEsc}}, {"Computer", {key::kLeft, key::kEnter}},
  };
  for (const Case& c : cases) {
    // A date stored by one case would hide a missing store in the next, so each case gets new
    // tables and a new session.
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.backend.setTime(at(2026, 12, 22, 10, 0, 0));
    // Hidden beforehand, so that the visible cursor expected at the end shows that leaving turned
    // it on.
    harness.video.CURSOFF();
    for (int k : c.keys) harness.backend.key(k);
    harness.session.vars.DBNAM = c.dbnam;
    catalog::countRecords(harness.table, *catalog::findCatalog(c.dbnam), harness.session.vars);
    EXPECT_EQ(harness.run([](ui::Session& s) { MAINMENU(s); }), RunEnd::kProgramEnd);
    // Closed before the usage table is opened a second time, so that the checks read what was
    // stored on disk.
    harness.table.close();

    data::Table table(harness.dir.path());
    table.open(catalog::kUsageTable);
    for (std::string_view row : {"REGULAR", "COMPUTER"}) {
      table.locate(catalog::kUsageCatalog, row);
      const bool active = catalog::findCatalog(c.dbnam)->usageKey == row;
      const data::Date expected = active ? data::Date{2026, 12, 22} : data::Date{};
      EXPECT_EQ(table.dateField(catalog::kUsageDate), expected) << c.dbnam << " row " << row;
    }
    EXPECT_FALSE(video::cursorHidden(harness.console.cursor().shape));
    expectScreen(harness.console.screen(), video::Screen{}, "the program ends on a blank screen");
  }
}

// The usage date cannot be stored (the disk fails every write): a box says that only the date
// was not stored, and the main menu goes on instead of the program ending.
TEST_F(MainMenuTest, AUsageDateThatCannotBeStoredIsExplainedAndTheMainMenuGoesOn) {
  session.vars.DBNAM = "Regular";
  catalog::countRecords(session.table, *catalog::findCatalog("Regular"), session.vars);
  // Set up after the count, so that the failure hits the menu's own writes and not the
  // preparation.
  folian::testing::FaultEnv failing(data::posixEnv(), {folian::testing::Call::kWrite, 1,
                                                       folian::testing::Fault::kFail, EIO, true});
  session.table.useEnv(failing);
  backend.key(key::kEsc);
  backend.check([&] {
    const std::string shown = folian::testing::rowsText(console.screen(), 0, 24);
    EXPECT_NE(shown.find("Every record is saved; only today's date of use was not stored:"),
              std::string::npos)
        << shown;
  });
  backend.key(key::kEnter);
  backend.check([&] { expectShown(barRow(6), "the main menu, after the box"); });
  // F3 gives a definite end, kReturned, where a menu that ended on the failed write would have
  // given kProgramEnd.
  backend.key(key::kF3);
  EXPECT_EQ(run([](ui::Session& s) { MAINMENU(s); }), RunEnd::kReturned);
  // The normal environment goes back in while failing still exists: it is a local of this test,
  // and the fixture's table outlives it.
  session.table.close();
  session.table.useEnv(data::posixEnv());
  EXPECT_TRUE(usageDate("REGULAR").empty());
}

TEST_F(MainMenuTest, TheStoredDateShowsAndAMissingRowShowsBlankAndStoresNothing) {
  {
    data::Table table(dir.path());
    table.open(catalog::kUsageTable);
    table.locate(catalog::kUsageCatalog, "COMPUTER");
    table.replaceDate(catalog::kUsageDate, {1988, 9, 21});
    table.locate(catalog::kUsageCatalog, "REGULAR");
    table.deleteRecord();
    table.pack();
  }
  backend.check([&] { expectShown({{15, 27, "bg/n", "09/21/88"}}, "the stored date"); });
  runMenu("Computer");

  folian::testing::ScreenHarness harness;
  harness.createCatalogs();
  {
    data::Table table(harness.dir.path());
    table.open(catalog::kUsageTable);
    table.locate(catalog::kUsageCatalog, "REGULAR");
    table.deleteRecord();
    table.pack();
  }
  harness.session.vars.DBNAM = "Regular";
  harness.backend.check([&] {
    expectSpans(harness.console.screen(), {{15, 27, "bg/n", "  /  /  "}}, "no row, no date");
  });
  harness.backend.key(key::kEsc);
  EXPECT_EQ(harness.run([](ui::Session& s) { MAINMENU(s); }), RunEnd::kProgramEnd);
  harness.table.close();
  data::Table table(harness.dir.path());
  table.open(catalog::kUsageTable);
  // One row left means that none was added for Regular; the empty date below shows that the
  // Computer row was not written in its place.
  EXPECT_EQ(table.countAll(), 1u);
  table.goTop();
  EXPECT_TRUE(table.dateField(catalog::kUsageDate).empty());
}

// F3 hands control back to the caller where Esc ends the program, and the usage row keeps its
// empty date.
TEST_F(MainMenuTest, ReturnClearsInsideTheFramesAndStoresNoDate) {
  backend.key(key::kF3);
  EXPECT_EQ(runMenu("Regular"), RunEnd::kReturned);
  // Only the frames stay.
  expectScreen(console.screen(),
               folian::testing::paint(video::Screen{}, folian::testing::mainFrames()), "after F3");
  session.table.close();
  EXPECT_TRUE(usageDate("REGULAR").empty());
}

TEST_F(MainMenuTest, HelpShowsItsPageAndPutsTheMenuBack) {
  // Filled by the first check during the run and compared by a later one. Both hold it by
  // reference, so it has to outlive runMenu.
  video::Screen before;
  backend.key(key::kRight);
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF1);
  backend.check([&] {
    // The 19 blanks in columns 50 to 68 cover the whole clock line: seven for the label, one
    // between, eleven for the time.
    expectShown(joined(folian::testing::helpFrameTexts("[ FOLIAN Help ]"),
                       {
                           {5, 3, "bg/n",
                            "         Move the colorbar left ◄─ or right ─► with the arrow keys on "
                            "the"},
                           {11, 3, "bg/n",
                            "Print optional reports. You also have the option to read the "
                            "\"FOLIAN\" manual"},
                           {16, 3, "bg/n",
                            "         Help is always available on the main menu screens by "
                            "pressing <F1>."},
                           {23, 3, "bg/n",
                            "DOS temperaly. Press <ESC> to leave \"FOLIAN\".                    "
                            "        "},
                           {23, 76, "w/n", "   "},
                           {15, 50, "w/n", std::string(19, ' ')},  // no clock while it is up
                       }),
                "the help");
    expectShown(barRow(16), "the bar stays visible");
  });
  backend.key(key::kF3);  // ends the help only
  backend.check([&] {
    expectScreen(console.screen(), before, "the menu after the help");
    EXPECT_EQ(session.vars.SEL, 2);
  });
  // kReturned here would mean that the F3 meant for the help had left the menu as well.
  EXPECT_EQ(runMenu("Computer"), RunEnd::kScriptExhausted);
}

// Midnight shows as 0 am, noon as 12 pm and 13:00 as 1 pm. The idle steps count in seconds: 1 to
// midnight, 12 * 3600 = 43200 more to noon, 3600 more to 1 pm.
TEST_F(MainMenuTest, ClockFollowsTheSecondsAcrossMidnightWithoutAKey) {
  backend.setTime(at(2026, 12, 22, 23, 59, 59));
  const auto clockShows = [&](const char* clock) {
    return [this, clock] { expectShown({{15, 58, "bg/n", clock}}, clock); };
  };
  backend.check(clockShows("11:59:59 pm"));
  backend.idle(1);
  backend.check(clockShows(" 0:00:00 am"));
  // Idling redraws the clock but not the date panel, so the 22nd stays up although the date is
  // already the 23rd.
  backend.check([&] {
    expectShown({{13, 57, "bg/n", " 22nd"}}, "the date panel waits for the next pass");
  });
  backend.idle(12 * 3600);
  backend.check(clockShows("12:00:00 pm"));
  backend.idle(3600);
  backend.check(clockShows(" 1:00:00 pm"));
  runMenu("Regular");
}

TEST_F(MainMenuTest, ShellAndManualRunAndTheMenuComesBack) {
  session.settings.shellCommand = {"/bin/bash"};
  session.settings.manualCommand = {"/usr/bin/man", "-l", "folian.1"};
  video::Screen before;
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF5);
  backend.check([&] {
    ASSERT_EQ(backend.commands().size(), 1u);
    EXPECT_EQ(backend.commands()[0], std::vector<std::string>{"/bin/bash"});
    // The notice is shown on the terminal before the shell starts, in the colour in force.
    EXPECT_EQ(backend.commandNotices()[0].text, "Enter EXIT to return to \"FOLIAN\"");
    EXPECT_EQ(backend.commandNotices()[0].attr, folian::testing::attributeOf("bg/n"));
    expectScreen(console.screen(), before, "the menu as it was");
    EXPECT_TRUE(video::cursorHidden(console.cursor().shape));
  });
  backend.key(key::kF2);
  backend.check([&] {
    ASSERT_EQ(backend.commands().size(), 2u);
    EXPECT_EQ(backend.commands()[1], session.settings.manualCommand);
    expectScreen(console.screen(), before, "the menu as it was");
  });
  // Set from a check to take its place in the script: called directly here, it would already apply
  // to the two commands before it, which run inside runMenu.
  backend.check([&] { backend.setCommandStatus(127); });  // /bin/sh found no such viewer
  backend.key(key::kF2);
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 5, 19);
    EXPECT_NE(box.find("/usr/bin/man -l folian.1"), std::string::npos) << box;
  });
  backend.key(key::kEnter);
  backend.check([&] { expectScreen(console.screen(), before, "the menu as it was"); });
  runMenu("Regular");
}

}  // namespace
}  // namespace folian::menu
