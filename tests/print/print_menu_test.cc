/*
 * Drives PRTORDER, the print menu, with scripted keys and checks the screen, the session variables
 * and the files it writes. A test first queues its keys and checks on the backend; nothing happens
 * until the menu is started, which then takes the keys one by one, the checks running between them
 * against the screen of that moment. Screens saved for a later comparison are therefore filled in
 * by a check and captured by reference. The run ends either with the menu returning or with the
 * script used up while the menu still waits, and the expected RunEnd tells the two apart.
 */
#include "print/print_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "print/print_records.h"
#include "support/printer_model.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "support/temp_dir.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"

namespace folian::print {
namespace {

using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::readBytes;
using folian::testing::RunEnd;
using folian::testing::Span;
using testing::Record;
namespace key = video::key;

constexpr auto at = folian::testing::localTime;

// The option texts and their rows.
const char* const kOption[] = {
    "Print all records alphabetically by Title", "Print all records alphabetically by Type ",
    "Write records by Title or Type to screen ", "   Write records by Title to file .txt   ",
    "   Write records by Type to file .txt    ", "           Return To Mainmenu            ",
};
// Options 1 to 6 stand on every other row from 7 to 17; option 5, for example, on 2 * 5 + 5 = 15.
int rowOf(int option) {
  return 2 * option + 5;
}

class PrintMenuTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(at(2026, 12, 22, 15, 7, 45));
    session.vars.DBNAM = "Regular";
    session.vars.SEL = 5;
  }

  RunEnd runMenu() {
    // The callback takes the place of the type list that option 3 opens. It notes the session at
    // the moment of the call, with the current record's title, while the table is open in the
    // order the menu chose.
    return run([this](ui::Session& s) {
      PRTORDER(s, [this](ui::Session& inner) {
        procedeCalls.push_back(
            {inner.vars.SEL, inner.vars.PSEL, inner.table.field(catalog::kTitle)});
      });
    });
  }

  // The colorbar on `option`, every other option plain.
  void expectBarOn(int option) {
    std::vector<Span> options;
    for (int n = 1; n <= 6; ++n) {
      options.push_back({rowOf(n), 20, n == option ? "n/w" : "g/n", kOption[n - 1]});
    }
    expectSpans(console.screen(), options, "the bar on option " + std::to_string(option));
  }

  struct ProcedeCall {
    int SEL;
    int PSEL;
    std::string firstTitle;
  };
  std::vector<ProcedeCall> procedeCalls;
};

TEST_F(PrintMenuTest, FirstScreen) {
  backend.check([&] {
    expectSpans(
        console.screen(),
        joined(joined(folian::testing::mainFrames(),
                      folian::testing::titleRows("   A catalog for books and documentation")),
               joined({{5, 3, "g/n", "<F1> Help"},
                       {23, 3, "bg/n",
                        " ── Move Colorbar UP ↑ or DOWN ↓ and press Enter <◄─┘> to select "
                        "option ──"}},
                      folian::testing::rowFiveClock(" 3:07:45 pm"))),
        "the first screen");
    expectBarOn(1);
    EXPECT_EQ(session.vars.PSEL, 1);
  });
  EXPECT_EQ(runMenu(), RunEnd::kScriptExhausted);
}

TEST_F(PrintMenuTest, TheBarMovesAndWrapsAndEscLeavesWithItsOptionKept) {
  struct Step {
    int key;
    int option;
  };
  // The path covers both ends: Up from 1 wraps to 6, Down from 6 wraps to 1, and End and Home
  // jump. It stops on 3, neither the first nor the last option, so the check after Esc tells a
  // kept value from a reset one.
  const Step steps[] = {{key::kUp, 6},   {key::kDown, 1}, {key::kDown, 2},
                        {key::kEnd, 6},  {key::kDown, 1}, {key::kEnd, 6},
                        {key::kHome, 1}, {key::kDown, 2}, {key::kDown, 3}};
  for (const Step& step : steps) {
    // step is copied into the check, which runs in runMenu(), after this loop is over.
    backend.key(step.key).check([&, step] {
      SCOPED_TRACE("after key " + std::to_string(step.key));
      expectBarOn(step.option);
      EXPECT_EQ(session.vars.PSEL, step.option);
    });
  }
  backend.key(key::kEsc);
  EXPECT_EQ(runMenu(), RunEnd::kReturned);
  EXPECT_EQ(session.vars.PSEL, 3) << "PSEL keeps the option under the bar";
  std::vector<Span> cleared;
  for (int row : {1, 2, 3, 5, 12, 23}) {
    cleared = joined(cleared, folian::testing::clearedWindow(row, 1, row, 78));
  }
  expectSpans(console.screen(), joined(cleared, folian::testing::mainFrames()),
              "inside the frames after Esc");
  EXPECT_TRUE(procedeCalls.empty());
}

TEST_F(PrintMenuTest, ReturnToMainmenuLeavesWithPselSix) {
  backend.key(key::kEnd).key(key::kEnter);
  EXPECT_EQ(runMenu(), RunEnd::kReturned);
  EXPECT_EQ(session.vars.PSEL, 6);
}

TEST_F(PrintMenuTest, AnyOtherKeyGivesTheMenusOwnInvalidEntryBox) {
  video::Screen before;
  backend.key(key::kDown).check([&] { before = console.screen(); });
  // The braces around p turn the char into an int, as the list needs one element type.
  for (const int other : {int{'p'}, key::kF2, key::kLeft}) {
    backend.key(other).check([&] {
      // The option rows stay around it.
      expectSpans(console.screen(),
                  joined(folian::testing::invalidEntryBox(16), {{15, 20, "g/n", kOption[4]}}),
                  "the box");
      EXPECT_EQ(console.colour().standard, folian::testing::attributeOf("gr/n"));
    });
    // The key that closes the box goes no further: the bar stays on option 2, and the beep count
    // at the end is one for each wrong key.
    backend.key(' ').check([&] {
      expectScreen(console.screen(), before, "the menu comes back as it was");
      expectBarOn(2);
    });
  }
  EXPECT_EQ(runMenu(), RunEnd::kScriptExhausted);
  EXPECT_EQ(backend.beepCount(), 3);
}

TEST_F(PrintMenuTest, TheClockRunsAndSwitchesAtNoonAndMidnight) {
  backend.setTime(at(2026, 12, 22, 11, 59, 58));
  struct Step {
    int jump;           // seconds the clock jumps; 0: one second passes while the menu polls
    const char* clock;  // what row 5 shows then
  };
  // From 11:59:58, two single seconds reach noon, which reads 12. An hour's jump gives 1:00:00 pm,
  // then 11 hours less a second lead to 11:59:59 pm, and the next second shows midnight as hour 0,
  // not 12.
  for (const Step step : {Step{0, "11:59:59 am"}, Step{0, "12:00:00 pm"}, Step{3600, " 1:00:00 pm"},
                          Step{11 * 3600 - 1, "11:59:59 pm"}, Step{0, " 0:00:00 am"}}) {
    (step.jump == 0 ? backend.idle(1) : backend.advance(step.jump)).check([&, step] {
      expectSpans(console.screen(), folian::testing::rowFiveClock(step.clock), step.clock);
    });
  }
  EXPECT_EQ(runMenu(), RunEnd::kScriptExhausted);
}

TEST_F(PrintMenuTest, PrintHelpCoversTheMenuUntilAKeyAndPutsItBack) {
  const char* const kHelp[] = {
      "        Move the colorbar up ↑ or down ↓ with the arrow keys on the right  ",
      "side of the keyboard until it is located on the option you wish to select. ",
      "When the colorbar is positioned, press Enter <◄─┘> to execute that option. ",
      "                                                                           ",
      "        This menu gives you the option to print all records alphabetically ",
      "by Title or Type. It also gives you the option of browsing through the     ",
      "records of the active database, displayed on the screen, select this op-   ",
      "tion and choose the record type you wish to browse from the next screen.   ",
      "By selecting the asterisk, all records will be displayed (3) at a time     ",
      "alphabetically by Title. This menu additionally allows you to print the    ",
      "records of the active database by Title or Type to a file.                 ",
      "                                                                           ",
      "        When selecting the print options, be sure the printer is ready     ",
      "and paper is at top of form.                                               ",
  };
  video::Screen before;
  backend.key(key::kDown).key(key::kDown).check([&] { before = console.screen(); });
  // Both keys mean something to the menu, Esc leaving it and F1 opening the help, so a closing key
  // passed on would show: the menu would be gone or the help open again.
  for (const int closing : {key::kEsc, key::kF1}) {
    backend.key(key::kF1).check([&] {
      std::vector<Span> page = folian::testing::helpFrameTexts("[ Print Help ]");
      // The help fills rows 5 to 23 in columns 3 to 77: 14 rows of text, then five blank rows that
      // must cover what the menu shows there.
      for (int i = 0; i < 19; ++i) {
        page.push_back({5 + i, 3, "bg/n", i < 14 ? kHelp[i] : std::string(75, ' ')});
      }
      page.push_back({5, 1, "w/n", "  "});
      expectSpans(console.screen(), page, "the help");
    });
    backend.key(closing).check(
        [&] { expectScreen(console.screen(), before, "the menu as it was, the bar on option 3"); });
  }
  EXPECT_EQ(runMenu(), RunEnd::kScriptExhausted) << "neither Esc nor F1 acted on the menu";
}

TEST_F(PrintMenuTest, OptionThreeOpensTheTypeListInPrintModeInTypeOrder) {
  // The two orders disagree: by title AARDVARK comes first, by type ZULU does, since BIOGRAPHY
  // sorts before TEXT.
  testing::addRecords(table, catalog::regularCatalog(),
                      {{"AARDVARK", "TEXT"}, {"ZULU", "BIOGRAPHY"}});
  // Differs from the 5 expected in the callback, so that value has to come from the menu.
  session.vars.SEL = 1;
  backend.key(key::kDown).key(key::kDown).key(key::kEnter).key(key::kEsc);
  EXPECT_EQ(runMenu(), RunEnd::kReturned);
  ASSERT_EQ(procedeCalls.size(), 1u);
  EXPECT_EQ(procedeCalls[0].SEL, 5);
  EXPECT_EQ(procedeCalls[0].PSEL, 3);
  EXPECT_EQ(procedeCalls[0].firstTitle.substr(0, 4), "ZULU") << "type order, on the first record";
  EXPECT_EQ(session.vars.PSEL, 3);
}

TEST_F(PrintMenuTest, AfterTheTypeListTheMenuShowsNothingOfTheMainMenuScreenItPutBack) {
  video::Screen menu;
  backend.key(key::kDown).key(key::kDown).check([&] { menu = console.screen(); });
  backend.key(key::kEnter).check([&] {
    // Row 9 is checked up to column 19 only, because the text of option 2 starts in column 20.
    expectSpans(console.screen(),
                joined(folian::testing::clearedWindow(2, 1, 2, 78),
                       folian::testing::clearedWindow(9, 1, 9, 19)),
                "nothing of the main menu");
    expectScreen(console.screen(), menu, "the menu with the bar on option 3");
  });
  // runMenu() is not used, since here the callback has to change the screen as the type list does,
  // and the rows of M have to be drawn and saved first.
  const RunEnd end = run([](ui::Session& s) {
    // The main menu's screen, which it saves before it opens the print menu.
    ui::drawMainFrames(s.console);
    s.console.setColour("bg/n");
    for (const int row : {2, 9, 12, 20}) s.console.say(row, 1, std::string(78, 'M'));
    s.console.saveScreen();
    ui::clearInsideFrames(s.video);
    PRTORDER(s, [](ui::Session& inner) {
      // The type list left with Esc at once: the inside of its frames cleared and the one saved
      // screen put back.
      ui::clearInsideFrames(inner.video);
      inner.console.restoreScreen();
    });
  });
  EXPECT_EQ(end, RunEnd::kScriptExhausted);
}

TEST_F(PrintMenuTest, OptionsFourAndFiveWriteTheTextFileAndTheMenuComesBack) {
  testing::addRecords(table, catalog::regularCatalog(),
                      {{"AARDVARK", "TEXT"}, {"ZULU", "BIOGRAPHY"}});
  const auto firstTitle = [&] {
    const std::string bytes = folian::testing::readBytes(dir / "REGULAR.TXT");
    // The first title starts at byte 18 of the file; eight bytes hold AARDVARK, or ZULU with four
    // blanks.
    return bytes.substr(18, 8);
  };
  backend.key(key::kEnd).key(key::kUp).key(key::kUp).key(key::kEnter).key(' ');
  backend.check([&] {
    EXPECT_EQ(firstTitle(), "AARDVARK");
    expectBarOn(4);
    expectSpans(console.screen(),
                {{0, 0, "gr+/n", "╔"}, {24, 79, "gr+/n", "╝"}, {5, 3, "g/n", "<F1> Help"}},
                "the menu after the export");
  });
  backend.key(key::kDown).key(key::kEnter).key(' ');
  backend.check([&] { EXPECT_EQ(firstTitle(), "ZULU    ") << "the second export overwrote it"; });
  backend.key(key::kEsc);
  EXPECT_EQ(runMenu(), RunEnd::kReturned);
}

TEST_F(PrintMenuTest, OptionOneHandsTheListingToThePrinterCommand) {
  testing::addRecords(table, catalog::regularCatalog(),
                      {{"ZULU", "BIOGRAPHY"}, {"AARDVARK", "TEXT"}});
  const std::filesystem::path out = dir / "printed.prn";
  // The shell's cat reads the listing from standard input, so the file holds just what the command
  // was given. The quotes keep a path with blanks in one piece.
  session.settings.printerCommand = {"/bin/sh", "-c", "cat > '" + out.string() + "'"};
  backend.key(key::kEnter).check([&] {
    // The file is read as soon as the menu waits for the next key, so the command has to be
    // finished by then.
    const folian::testing::PrintOut paper =
        folian::testing::printBytes(folian::testing::readBytes(out));
    ASSERT_EQ(paper.pages.size(), 1u);
    EXPECT_EQ(paper.pages[0].rows[2].substr(0, 23), " FOLIAN SORTED BY TITLE");
    EXPECT_EQ(paper.pages[0].rows[5], "      Title:    AARDVARK");
    EXPECT_EQ(paper.pages[0].rows[12], "      Title:    ZULU");
    expectBarOn(1);
  });
  // Option 2 with a command that fails: a box names it, its status and what it said.
  backend.check([&] {
    // Set inside a check so that it changes at this point of the script; set directly, it would
    // replace the first command before the menu even starts.
    session.settings.printerCommand = {"/bin/sh", "-c", "echo 'lp: no printer' >&2; exit 2"};
  });
  backend.key(key::kDown).key(key::kEnter).check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 0, 24);
    // The box is searched for pieces of the message, since it may be broken over several rows; the
    // words before the status and the status itself are looked for apart.
    EXPECT_NE(box.find("The listing could not be printed:"), std::string::npos) << box;
    EXPECT_NE(box.find("echo 'lp: no printer' >&2; exit 2"), std::string::npos) << box;
    EXPECT_NE(box.find("ended with"), std::string::npos) << box;
    EXPECT_NE(box.find("status 2."), std::string::npos) << box;
    EXPECT_NE(box.find("lp: no printer"), std::string::npos) << box;
  });
  backend.key(' ').check([&] { expectBarOn(2); });
  // Without a printer command the listing goes into FOLIAN.PRN, and a box says so.
  backend.check([&] { session.settings.printerCommand = {}; });
  backend.key(key::kEnter).check([&] {
    const std::string box = folian::testing::rowsText(console.screen(), 0, 24);
    EXPECT_NE(box.find((dir / "FOLIAN.PRN").string()), std::string::npos) << box;
    const folian::testing::PrintOut paper =
        folian::testing::printBytes(folian::testing::readBytes(dir / "FOLIAN.PRN"));
    ASSERT_EQ(paper.pages.size(), 1u);
    EXPECT_EQ(paper.pages[0].rows[2].substr(0, 22), " FOLIAN SORTED BY TYPE");
    EXPECT_EQ(paper.pages[0].rows[5], "      Title:    ZULU");
  });
  backend.key(' ').key(key::kEsc);
  EXPECT_EQ(runMenu(), RunEnd::kReturned);
}

// Makes `folder` the current folder, and puts the one before back when it goes.
class InFolder {
 public:
  // The old folder is stored by the initializer, which runs before the body changes it.
  explicit InFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(saved_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

TEST_F(PrintMenuTest, BoxesNameTheFilesByTheirWholePathWhenTheCatalogIsTheCurrentFolder) {
  // Declared first and so destroyed last: the table below, opened by a relative path, is gone
  // before the folder changes back.
  const InFolder inCatalog(dir.path());
  data::Table here(".");  // as the program opens the catalog it was started in
  ui::Session inHere{console, video, here, {}, session.vars};
  // Taken from the system after the change, since it may spell the path of dir differently, for
  // instance where a symbolic link is resolved.
  const std::string folder = std::filesystem::current_path().string();
  // A folder of this name stands where option 4 writes its file, so the export fails and its box
  // names the path.
  std::filesystem::create_directory(dir / "REGULAR.TXT");
  const auto expectNamed = [&](const std::string& file) {
    const std::string box = folian::testing::rowsText(console.screen(), 0, 24);
    EXPECT_NE(box.find(folder + "/" + file), std::string::npos) << box;
    EXPECT_EQ(box.find("./"), std::string::npos) << box;
  };
  // The session was made with empty settings and so has no printer command, which sends option 1
  // to FOLIAN.PRN.
  backend.key(key::kEnter).check([&] { expectNamed("FOLIAN.PRN"); });
  backend.key(' ').key(key::kEnd).key(key::kUp).key(key::kUp).key(key::kEnter).check([&] {
    expectNamed("REGULAR.TXT:");
  });
  backend.key(' ');
  EXPECT_EQ(folian::testing::runScreen([&] { PRTORDER(inHere, [](ui::Session&) {}); }),
            RunEnd::kScriptExhausted);
  EXPECT_TRUE(std::filesystem::exists(dir / "FOLIAN.PRN"));
}

}  // namespace
}  // namespace folian::print
