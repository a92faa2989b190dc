/*
 * Runs the first screen, where a bar chooses the Regular catalog, the Computer catalog or the
 * exit. DOCENTRY loops: drawPass paints the texts and the bar, a key is awaited while the greeting
 * and clock are kept current, and the key moves the bar or starts an action. A chosen catalog runs
 * inside that loop through HORMENU, with DBNAM set beforehand, and the loop goes on when it
 * returns or its table proves unusable. The loop has no exit of its own; the program ends through
 * ui::endProgram.
 */
#include "app/selection.h"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/opening.h"
#include "data/error.h"
#include "ui/colorbar.h"
#include "ui/failure_box.h"
#include "ui/key_wait.h"
#include "ui/screen_parts.h"
#include "video/clock.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::app {

namespace {

// The texts are padded to one width, 8 for the names and 54 for the messages, so that writing one
// over another leaves no remains.
struct Entry {
  std::string_view text;     // EMSG1-EMSG3, at column 5
  std::string_view message;  // NEMSG1-NEMSG3, at column 15, 54 characters
};

constexpr std::array<Entry, 3> kEntries = {{
    {"Regular ", "To work with your Regular database, press Enter <◄─┘> "},
    {"Computer", "To work with your Computer database, press Enter <◄─┘>"},
    {"Exit    ", "     To Exit and return to DOS, press Enter <◄─┘>     "},
}};

constexpr ui::BarKeys kBarKeys = {video::key::kUp, video::key::kDown, video::key::kHome,
                                  video::key::kEnd};

// Entries count from 1, so the rows are 8, 10 and 12; kEntries counts from 0, hence the "- 1"
// where it is indexed.
int entryRow(int entry) {
  return 2 * entry + 6;
}

// Day and month names are padded to the longest name so a shorter one leaves nothing behind.
std::string padded(std::string text, std::size_t width) {
  // Taking the larger size means a text longer than the width is kept whole, never cut.
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// ESEL is the entry under the bar and ELSTSEL the one it was on before; both index kEntries and
// have to be 1 to 3.
void drawPass(ui::Session& session, int ESEL, int ELSTSEL) {
  video::Console& console = session.console;
  const video::LocalTime now = console.now();

  ui::drawTitleLine(console, 1);
  ui::drawNoticeLine(console);

  console.setColour("bg/n");
  for (int entry = 1; entry <= 3; ++entry) {
    console.say(entryRow(entry), 5, kEntries[entry - 1].text);
  }
  // The entry left is restored and its message blanked before the bar is drawn. When the bar has
  // not moved, both are the same entry, and the reverse order would wipe out the bar and its
  // message.
  console.say(entryRow(ELSTSEL), 5, kEntries[ELSTSEL - 1].text);
  console.say(entryRow(ELSTSEL), 15, std::string(54, ' '));
  console.setColour("n/w");
  console.say(entryRow(ESEL), 5, kEntries[ESEL - 1].text);
  console.setColour("g/n");
  // The message holds UTF-8 arrows and line characters, which are converted to code page 437 for
  // the screen.
  console.say(entryRow(ESEL), 15, video::cp437(kEntries[ESEL - 1].message));

  console.setColour("bg/n");
  console.say(17, 18, ",");
  console.say(17, 20, "today is");
  // Columns 29 to 37 just hold "Wednesday" and end before the comma at 38.
  console.say(17, 29, padded(video::dayName(now), 9));
  console.say(17, 38, ",");
  console.say(17, 40, padded(video::monthName(now), 9));
  console.sayNumber(17, 43, now.date.day, 3);
  console.sayNumber(17, 46, now.date.year, 5);
  console.say(17, 52, "the time is");
  console.say(17, 75, ".");
  console.say(18, 4, "Move the colorbar up or down to position it on the name of the database");
  console.say(19, 4, "you desire to work with during this session. Once the bar is positioned,");
  console.say(
      20, 4,
      video::cp437("press Enter <◄─┘> to select that database. If you require help, press "));
  console.say(21, 4, "the <F1> key for a help screen, or press the <F2> key to view the Program");
  console.say(22, 4, "documentation from the console (monitor).");
}

void drawGreetingAndClock(ui::Session& session) {
  video::Console& console = session.console;
  const video::LocalTime now = console.now();
  console.setColour("bg/n,n/n");
  // The greetings are 14 characters long and fill columns 4 to 17, up to the comma drawPass puts
  // at 18.
  console.say(17, 4, greeting(now.hour));
  console.say(17, 64, video::clockText(now));
  console.setColour("bg/n,bg/n");
}

// Polls the keyboard, rewriting the greeting and the clock after every poll, until a key comes.
// They are drawn once before the first poll as well: a poll with no key waiting may sleep until
// the next second, and the clock should not be missing meanwhile.
int waitForKeyWithClock(ui::Session& session) {
  return ui::waitKeyWithClock(session.console, [&] { drawGreetingAndClock(session); });
}

void runManual(ui::Session& session) {
  video::Console& console = session.console;
  // The viewer takes over the terminal, so the screen is saved first and put back afterwards; a
  // failure is explained only then, so that its box stands on the selection screen.
  console.saveScreen();
  const int status = console.runCommand(session.settings.manualCommand);
  session.video.clearWindow(0, 0, 24, 79);
  console.restoreScreen();
  if (ui::viewerDidNotStart(status)) {
    ui::reportCommandFailure(console, session.video, session.settings.manualCommand);
  }
}

// The catalog folder and the rule that chose it; the table's own folder where the program was
// not told (as in a test that makes its own session).
catalog::CatalogFolder catalogFolderOf(const ui::Session& session) {
  if (!session.settings.catalogFolder.path.empty()) return session.settings.catalogFolder;
  std::error_code ignored;
  std::filesystem::path folder =
      std::filesystem::absolute(session.table.directory(), ignored).lexically_normal();
  // A normalised path may end in a separator, as "/home/u/." becomes "/home/u/", and its file name
  // is then empty; the parent is the same folder without the separator. The second test leaves the
  // root "/" as it is.
  if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
  return {folder, catalog::FolderRule::kCurrentFolder};
}

// Opens and runs the chosen catalog; a table that cannot be used is explained and the selection
// screen comes back.
void chooseCatalog(ui::Session& session, int entry) {
  // HORMENU opens the catalog DBNAM names, so it is set first. The entry is 1 or 2 here, since 3
  // ends the program in DOCENTRY.
  session.vars.DBNAM = entry == 1 ? "Regular" : "Computer";
  ui::clearInsideFrames(session.video);
  ui::drawTitleLine(session.console, 23);
  session.console.setColour("bg/n");
  try {
    HORMENU(session);
  } catch (const data::DataError& error) {
    // RECCOUNT releases the table only when the user leaves the menu normally. After an exception
    // it is done here, before the box waits for a key, so the catalog is not held meanwhile.
    session.table.release();
    session.table.close();
    const std::string heading = "The " + session.vars.DBNAM + " catalog cannot be used:";
    // A catalog that has yet to be created gets its own explanation, with the folder and the rule
    // that chose it; other failures are explained from the error itself.
    if (error.remedy() == data::DataError::Remedy::kCreateCatalog) {
      ui::reportNoCatalog(session.console, session.video, heading, catalogFolderOf(session));
    } else {
      ui::reportDataError(session.console, session.video, heading, error);
    }
    // drawPass paints its texts without clearing, so what is left inside the frames has to go
    // first.
    ui::clearInsideFrames(session.video);
  }
}

}  // namespace

// Hours 0 to 11 are morning, 12 to 17 afternoon and 18 to 23 evening.
std::string_view greeting(int hour) {
  if (hour < 12) return "Good Morning  ";
  if (hour < 18) return "Good Afternoon";
  return "Good Evening  ";
}

void DOCENTRY(ui::Session& session) {
  session.video.clearWindow(0, 0, 24, 79);
  ui::drawMainFrames(session.console);
  int ESEL = 1;
  // No entry has been left yet; 3 is a valid index, and the first pass merely paints Exit plain
  // before it draws the bar on entry 1.
  int ELSTSEL = 3;
  for (;;) {
    drawPass(session, ESEL, ELSTSEL);
    const int I = waitForKeyWithClock(session);
    // Kept before moveBar changes ESEL: Down on entry 1 gives ELSTSEL 1 and ESEL 2, so the next
    // pass clears the first and marks the second. Other keys leave both equal.
    ELSTSEL = ESEL;
    if (ui::moveBar(I, ESEL, 3, kBarKeys)) continue;
    switch (I) {
      case video::key::kEnter:
        // There is no else, because endProgram does not come back; if it did, entry 3 would go on
        // to open the Computer catalog.
        if (ESEL == 3) ui::endProgram(session.video);
        chooseCatalog(session, ESEL);
        break;
      case video::key::kEsc:
        ui::endProgram(session.video);
        break;
      case video::key::kF1:
        DBNAMHLP(session);
        break;
      case video::key::kF2:
        runManual(session);
        break;
      default:
        ui::invalidEntryBox(session.console, session.video);
        break;
    }
  }
}

void DBNAMHLP(ui::Session& session) {
  // The keyboard picture spans several rows whose columns have to line up, so a change in one row
  // must be matched in its neighbours.
  static constexpr std::array<std::string_view, 19> kRows = {
      "",
      "",
      " By moving the colorbar up or down with the arrows on the cursor key pad  ",
      " (see figure below), you may select one of two databases to use during    ",
      " the upcoming session. Position the colorbar on your selection and press  ",
      " Enter <◄─┘>.                                                             ",
      "",
      "                                           Enter Key                      ",
      "            ╔═╦═╗ ╔═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦═╦│╗ ╔═╦═╦═╦═╗               ",
      "            ╠═╬═╣ ╠═╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩│╣ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╤╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╬═╝  ║ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╧╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩╦╩════╣ ╠═╬═╬═╬═╣               ",
      "            ╠═╬═╣ ╠═╤╦╩╦╩═╩═╩═╩═╩═╩═╩═╩═╩═╬══╦╤═╣ ╠═╩═╬═╣ ║               ",
      "            ╚═╩╪╝ ╚═╧╝ ╚══════════════════╝  ╚╧═╝ ╚═╪═╩═╩═╝               ",
      "          Function Keys                         Cursor Key Pad            ",
      "",
      "",
      "",
      "",
  };
  ui::showHelpPage(session.console, session.video, {"[ FOLIAN Help ]", kRows, 74});
  session.console.setColour("gr/n");
}

}  // namespace folian::app
