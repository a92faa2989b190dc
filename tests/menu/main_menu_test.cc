#include "menu/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "catalog/counting.h"
#include "data/error.h"
#include "screen_test_support.h"
#include "video/clock.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::menu {
namespace {

using folian::testing::padded;
using folian::testing::RunEnd;
using video::cp437;
namespace key = video::key;

constexpr std::uint8_t kCyan = 0x03, kGreen = 0x02, kBar = 0x70;

constexpr auto at = folian::testing::localTime;

class MainMenuTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(at(2026, 12, 22, 9, 5, 33));
  }

  // Counts the catalog as the opening does and runs its main menu under the script.
  RunEnd runMenu(std::string_view dbnam) {
    session.vars.DBNAM = std::string(dbnam);
    catalog::countRecords(session.table, *catalog::findCatalog(dbnam), session.vars);
    return run([](ui::Session& s) { MAINMENU(s); });
  }

  data::Date usageDate(std::string_view catalog) {
    data::Table table(dir.path());
    table.open(catalog::kUsageTable);
    table.locate(catalog::kUsageCatalog, catalog);
    return table.dateField(catalog::kUsageDate);
  }

  std::string text(int row, int col, int length) {
    return folian::testing::text(console, row, col, length);
  }
  std::uint8_t attr(int row, int col) { return folian::testing::attrAt(console, row, col); }
  std::vector<int> notIn(int row, int col, int length, std::uint8_t attribute) {
    return folian::testing::columnsNotIn(console, row, col, length, attribute);
  }
  // The screen columns of row 2 drawn as the highlight.
  std::vector<int> highlighted() {
    std::vector<int> columns;
    for (int col = 0; col < 80; ++col) {
      if (attr(2, col) == kBar) columns.push_back(col);
    }
    return columns;
  }
};

std::vector<int> columns(int first, int last) {
  std::vector<int> out;
  for (int c = first; c <= last; ++c) out.push_back(c);
  return out;
}

TEST_F(MainMenuTest, ContentPassOfTheRegularCatalog) {
  addRecords("REGULAR", {"NOVEL", "NOVEL", "AUTO-BIOGRAPHY", "NON-FICTION", "", "POETRY"});
  backend.check([&] {
    EXPECT_EQ(text(2, 2, 76),
              cp437("─►") + "  " +
                  "   Add     Change       Delete       Locate      Print       Exit     " +
                  cp437("◄─"));
    EXPECT_EQ(highlighted(), columns(6, 13));
    EXPECT_EQ(text(6, 15, 50), padded("      Add a record to your regular database      ", 50));
    EXPECT_TRUE(notIn(6, 15, 49, kGreen).empty());
    EXPECT_EQ(text(5, 2, 1), cp437("┌"));
    EXPECT_EQ(text(7, 78, 1), cp437("┘"));
    EXPECT_EQ(attr(5, 2), kCyan);

    EXPECT_EQ(text(9, 5, 21), "Database Information:");
    EXPECT_EQ(text(11, 5, 29), "Database In Use     : Regular");
    EXPECT_EQ(text(12, 5, 27), "Indexed On          : Title");
    EXPECT_EQ(text(13, 27, 4), "Type");
    EXPECT_EQ(text(14, 5, 30), "Number of Records   :        6");
    EXPECT_TRUE(notIn(14, 5, 21, kGreen).empty());
    EXPECT_TRUE(notIn(14, 26, 9, kCyan).empty());
    EXPECT_EQ(text(15, 5, 30), "Last Date in Use    :   /  /  ");
    EXPECT_EQ(text(16, 5, 38), "Record Types/qty    : Novel      /   2");
    EXPECT_EQ(text(17, 27, 16), "Biography  /   0");
    EXPECT_EQ(text(18, 27, 16), "Auto-bgrphy/   1");
    EXPECT_EQ(text(19, 27, 16), "Fiction    /   0");
    EXPECT_EQ(text(20, 27, 16), "Non-Fiction/   1");
    EXPECT_EQ(text(21, 27, 16), "Text       /   0");

    EXPECT_EQ(text(11, 50, 17), "Day   : Tuesday  ");
    EXPECT_EQ(text(12, 50, 17), "Month : December ");
    EXPECT_EQ(text(13, 50, 12), "Date  : 22nd");
    EXPECT_EQ(text(14, 50, 12), "Year  : 2026");
    EXPECT_EQ(text(15, 50, 19), "Time  :  9:05:33 am");
    EXPECT_EQ(text(16, 50, 12), "Help  : <F1>");
    EXPECT_EQ(text(20, 50, 12), "System: <F5>");
    EXPECT_EQ(text(21, 50, 13), "Quit  : <ESC>");
    EXPECT_EQ(attr(21, 50), kGreen);
    EXPECT_EQ(attr(21, 58), kCyan);
    EXPECT_EQ(text(23, 17, 47),
              cp437("───") + " \"FOLIAN\" Text and Documentation Catalog " + cp437("───"));
    EXPECT_EQ(text(1, 1, 78), std::string(78, ' '));
    EXPECT_EQ(text(3, 1, 78), std::string(78, ' '));
    EXPECT_EQ(console.colour().standard, kCyan);
  });
  EXPECT_EQ(runMenu("Regular"), RunEnd::kScriptExhausted);
}

TEST_F(MainMenuTest, CountColumnsHoldZeroFourAndNineDigitsAndLongerTypeCountsWhole) {
  session.vars.DBNAM = "Computer";
  session.vars.HOWMANY = 123456789;
  session.vars.PRGTYP = 0;
  session.vars.SOFTYP = 9999;
  session.vars.REFTYP = 166767;
  session.vars.HRDTYP = 4000000000;
  backend.check([&] {
    EXPECT_EQ(text(14, 5, 30), "Number of Records   :123456789");
    EXPECT_EQ(text(16, 27, 16), "Programming/   0");
    EXPECT_EQ(text(17, 27, 16), "Software   /9999");
    EXPECT_EQ(text(18, 27, 23), "Reference  /166767     ");
    EXPECT_EQ(text(19, 27, 23), "Hardware   /4000000000 ");
    EXPECT_EQ(text(21, 27, 16), "Games      /   0");
  });
  run([](ui::Session& s) { MAINMENU(s); });

  folian::testing::ScreenHarness empty;
  empty.createCatalogs();
  empty.session.vars.DBNAM = "Regular";
  catalog::countRecords(empty.table, catalog::regularCatalog(), empty.session.vars);
  empty.backend.check([&] {
    EXPECT_EQ(folian::testing::text(empty.console, 14, 25, 10), ":        0");
    EXPECT_EQ(folian::testing::text(empty.console, 21, 39, 4), "   0");
  });
  empty.run([](ui::Session& s) { MAINMENU(s); });
}

TEST_F(MainMenuTest, DaySuffixesAndDayAlignment) {
  const std::pair<int, const char*> suffixes[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},
                                                  {11, "th"}, {12, "th"}, {13, "th"}, {21, "st"},
                                                  {22, "nd"}, {23, "rd"}, {24, "th"}, {31, "st"}};
  for (const auto& [day, suffix] : suffixes) EXPECT_EQ(daySuffix(day), suffix) << day;

  for (int day : {3, 31}) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.session.vars.DBNAM = "Computer";
    harness.backend.setTime(at(2026, 12, day, 12, 0, 0));
    harness.backend.check([&] {
      EXPECT_EQ(folian::testing::text(harness.console, 13, 57, 5), day == 3 ? "  3rd" : " 31st");
      EXPECT_EQ(folian::testing::text(harness.console, 14, 57, 5), " 2026");
      EXPECT_EQ(folian::testing::text(harness.console, 15, 58, 11), "12:00:00 pm");
    });
    harness.run([](ui::Session& s) { MAINMENU(s); });
  }
}

TEST_F(MainMenuTest, BarMovesWrapsAndShowsEachOptionsMessage) {
  struct Step {
    int key;
    int first, last;
    const char* message;  // Computer catalog
  };
  const Step steps[] = {
      {key::kLeft, 65, 72, "        Exit this program and return to DOS       "},
      {key::kRight, 6, 13, "      Add a record to your computer database      "},
      {key::kRight, 16, 23, "    Change a record in your computer database     "},
      {key::kRight, 29, 36, "    Delete a record in your computer database     "},
      {key::kRight, 42, 49, "Locate and view a record in your computer database"},
      {key::kRight, 53, 60, "Print optional reports from your computer database"},
      {key::kRight, 65, 72, "        Exit this program and return to DOS       "},
      {key::kRight, 6, 13, "      Add a record to your computer database      "},
      {key::kEnd, 65, 72, "        Exit this program and return to DOS       "},
      {key::kHome, 6, 13, "      Add a record to your computer database      "},
  };
  for (const Step& step : steps) {
    backend.key(step.key);
    backend.check([&, step] {
      EXPECT_EQ(highlighted(), columns(step.first, step.last)) << "key " << step.key;
      EXPECT_EQ(text(6, 15, 50), step.message);
    });
  }
  runMenu("Computer");
}

TEST_F(MainMenuTest, RegularMessagesLeaveNothingOfTheExitMessage) {
  backend.key(key::kEnd);
  backend.check([&] { EXPECT_EQ(text(6, 64, 1), " "); });
  backend.key(key::kLeft);
  backend.check([&] {
    EXPECT_EQ(text(6, 15, 50), "Print optional reports from your regular database ");
    EXPECT_EQ(text(6, 63, 1), "e");
  });
  runMenu("Regular");
}

TEST_F(MainMenuTest, KeysWithNoMeaningShowTheBoxAndKeepTheHighlight) {
  backend.key(key::kRight);
  for (int bad : {key::kUp, key::kDown, key::kPgUp, key::kPgDn, key::kF6, int('x'), int('Z')}) {
    backend.key(bad);
    backend.check([&, bad] {
      EXPECT_EQ(text(18, 24, 32), "INVALID ENTRY - Please Try Again") << "key " << bad;
    });
    backend.key(key::kEnter);  // ends the box only
    backend.check([&] { EXPECT_EQ(highlighted(), columns(16, 23)); });
  }
  runMenu("Computer");
  EXPECT_EQ(backend.beepCount(), 7);
}

TEST_F(MainMenuTest, OptionLettersInEitherCaseCarryOutTheOption) {
  const std::pair<int, int> letters[] = {{'p', 53}, {'C', 16}, {'d', 29}, {'L', 42}, {'a', 6}};
  for (const auto& [letter, first] : letters) {
    backend.key(letter);
    backend.key(key::kEsc);  // leaves the type list, or the print menu with its bar in PSEL
    backend.check([&, letter = letter, first = first] {
      EXPECT_EQ(highlighted(), columns(first, first + 7)) << char(letter);
      EXPECT_EQ(session.vars.PSEL, letter == 'p' ? 1 : 0) << char(letter);
    });
  }
  runMenu("Regular");
}

TEST_F(MainMenuTest, LeavingStoresTodayInTheActiveCatalogsRowOnly) {
  struct Case {
    const char* dbnam;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"Regular", {key::kEsc}},  {"Regular", {'E'}},
      {"Regular", {'e'}},        {"Regular", {key::kEnd, key::kEnter}},
      {"Computer", {key::kEsc}}, {"Computer", {key::kLeft, key::kEnter}},
  };
  for (const Case& c : cases) {
    folian::testing::ScreenHarness harness;
    harness.createCatalogs();
    harness.backend.setTime(at(2026, 12, 22, 10, 0, 0));
    harness.video.CURSOFF();
    for (int k : c.keys) harness.backend.key(k);
    harness.session.vars.DBNAM = c.dbnam;
    catalog::countRecords(harness.table, *catalog::findCatalog(c.dbnam), harness.session.vars);
    EXPECT_EQ(harness.run([](ui::Session& s) { MAINMENU(s); }), RunEnd::kProgramEnd);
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
    EXPECT_EQ(harness.console.screen().rowText(2), std::string(80, ' '));
  }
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
  backend.check([&] { EXPECT_EQ(text(15, 27, 8), "09/21/88"); });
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
  harness.backend.check(
      [&] { EXPECT_EQ(folian::testing::text(harness.console, 15, 27, 8), "  /  /  "); });
  harness.backend.key(key::kEsc);
  EXPECT_EQ(harness.run([](ui::Session& s) { MAINMENU(s); }), RunEnd::kProgramEnd);
  harness.table.close();
  data::Table table(harness.dir.path());
  table.open(catalog::kUsageTable);
  EXPECT_EQ(table.countAll(), 1u);
  table.goTop();
  EXPECT_TRUE(table.dateField(catalog::kUsageDate).empty());
}

TEST_F(MainMenuTest, ReturnClearsInsideTheFramesAndStoresNoDate) {
  backend.key(key::kF3);
  EXPECT_EQ(runMenu("Regular"), RunEnd::kReturned);
  for (int row : {1, 2, 3, 5, 14, 23}) EXPECT_EQ(text(row, 1, 78), std::string(78, ' ')) << row;
  EXPECT_EQ(text(4, 0, 1), cp437("╠"));
  EXPECT_EQ(text(24, 1, 1), cp437("═"));
  session.table.close();
  EXPECT_TRUE(usageDate("REGULAR").empty());
}

TEST_F(MainMenuTest, HelpShowsItsPageAndPutsTheMenuBack) {
  video::Screen before;
  backend.key(key::kRight);
  backend.check([&] { before = console.screen(); });
  backend.key(key::kF1);
  backend.check([&] {
    EXPECT_EQ(text(4, 2, 15), "[ FOLIAN Help ]");
    EXPECT_EQ(text(24, 49, 29), "[ Press Any Key To Continue ]");
    EXPECT_EQ(text(5, 3, 73),
              cp437("         Move the colorbar left ◄─ or right ─► with the arrow keys on the"));
    EXPECT_EQ(text(11, 3, 76),
              "Print optional reports. You also have the option to read the \"FOLIAN\" manual");
    EXPECT_EQ(text(16, 3, 76),
              "         Help is always available on the main menu screens by pressing <F1>.");
    EXPECT_EQ(
        text(23, 3, 76),
        padded("DOS temperaly. Press <ESC> to leave \"FOLIAN\".                            ", 76));
    EXPECT_EQ(text(15, 50, 19), std::string(19, ' '));  // no clock while the help is up
    EXPECT_EQ(highlighted(), columns(16, 23));          // the bar stays visible
  });
  backend.key(key::kF3);  // ends the help only
  backend.check([&] {
    EXPECT_TRUE(console.screen() == before);
    EXPECT_EQ(session.vars.SEL, 2);
  });
  EXPECT_EQ(runMenu("Computer"), RunEnd::kScriptExhausted);
}

TEST_F(MainMenuTest, ClockFollowsTheSecondsAcrossMidnightWithoutAKey) {
  backend.setTime(at(2026, 12, 22, 23, 59, 59));
  backend.check([&] { EXPECT_EQ(text(15, 58, 11), "11:59:59 pm"); });
  backend.idle(1);
  backend.check([&] {
    EXPECT_EQ(text(15, 58, 11), " 0:00:00 am");
    EXPECT_EQ(text(13, 57, 5), " 22nd");  // the date panel waits for the next pass
  });
  backend.idle(12 * 3600);
  backend.check([&] { EXPECT_EQ(text(15, 58, 11), "12:00:00 pm"); });
  backend.idle(3600);
  backend.check([&] { EXPECT_EQ(text(15, 58, 11), " 1:00:00 pm"); });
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
    EXPECT_EQ(backend.commandNotices()[0].attr, kCyan);
    EXPECT_TRUE(console.screen() == before);
    EXPECT_TRUE(video::cursorHidden(console.cursor().shape));
  });
  backend.key(key::kF2);
  backend.check([&] {
    ASSERT_EQ(backend.commands().size(), 2u);
    EXPECT_EQ(backend.commands()[1], session.settings.manualCommand);
    EXPECT_TRUE(console.screen() == before);
  });
  backend.check([&] { backend.setCommandStatus(127); });  // /bin/sh found no such viewer
  backend.key(key::kF2);
  backend.check([&] {
    const std::string box = folian::testing::rowsText(console, 5, 19);
    EXPECT_NE(box.find("/usr/bin/man -l folian.1"), std::string::npos) << box;
  });
  backend.key(key::kEnter);
  backend.check([&] { EXPECT_TRUE(console.screen() == before); });
  runMenu("Regular");
}

}  // namespace
}  // namespace folian::menu
