#include "menu/main_menu.h"

#include <array>
#include <string>

#include "catalog/catalog_check.h"
#include "menu/menu_help.h"
#include "print/print_menu.h"
#include "select/type_list.h"
#include "ui/active_catalog.h"
#include "ui/colorbar.h"
#include "ui/failure_box.h"
#include "ui/key_wait.h"
#include "ui/screen_parts.h"
#include "video/clock.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::menu {

namespace {

using ui::Session;

constexpr std::string_view LINE =
    "   Add     Change       Delete       Locate      Print       Exit     ";
constexpr std::string_view LOCLINE = "011124374860";

// The heading of a failure to store the usage date when the program ends.
constexpr std::string_view kDateNotStoredHeading =
    "Every record is saved; only today's date of use was not stored:";
constexpr std::string_view LENLINE = "080808080808";

// The options of the bar, by the value of SEL.
enum Option { kAdd = 1, kChange, kDelete, kLocate, kPrint, kExit };

// The numbered message texts of the options, by catalog.
struct Messages {
  std::array<std::string_view, 6> text;
};

constexpr Messages kComputerMessages = {{
    "      Add a record to your computer database      ",
    "    Change a record in your computer database     ",
    "    Delete a record in your computer database     ",
    "Locate and view a record in your computer database",
    "Print optional reports from your computer database",
    "        Exit this program and return to DOS       ",
}};
constexpr Messages kRegularMessages = {{
    "      Add a record to your regular database      ",
    "    Change a record in your regular database     ",
    "    Delete a record in your regular database     ",
    "Locate and view a record in your regular database",
    "Print optional reports from your regular database",
    "        Exit this program and return to DOS       ",
}};

int twoDigits(std::string_view numbers, int k) {
  return (numbers[2 * k - 2] - '0') * 10 + (numbers[2 * k - 1] - '0');
}

// The state of one main menu, from its start to its end.
struct MainMenu {
  Session& session;
  const catalog::Catalog& catalog;
  const Messages& messages;

  video::Console& console() { return session.console; }
  int& SEL() { return session.vars.SEL; }
};

void writeClock(MainMenu& menu) {
  menu.console().setColour("bg/n");
  menu.console().say(15, 58, video::clockText(menu.console().now()));
}

// Opens UTILITY and stands on the row of the active catalog (end-of-file when it has none).
void locateUsageRow(MainMenu& menu) {
  data::Table& table = menu.session.table;
  table.open(catalog::kUsageTable);
  catalog::checkUsageLayout(table);
  table.locate(catalog::kUsageCatalog, menu.catalog.usageKey);
}

// Writes `label` in "g/n" and leaves the colour at "bg/n" for the value that follows it.
void label(video::Console& console, int row, int col, std::string_view text) {
  console.setColour("g/n");
  console.say(row, col, text);
  console.setColour("bg/n");
}

// Row 2: the bar, then the highlight segment of SEL over it.
void drawBar(MainMenu& menu) {
  video::Console& console = menu.console();
  console.setColour("bg/n");
  console.say(2, 2, video::cp437("─►"));
  console.say(2, 6, LINE);
  console.say(2, 76, video::cp437("◄─"));
  const int start = twoDigits(LOCLINE, menu.SEL());
  const int length = twoDigits(LENLINE, menu.SEL());
  console.setColour("n/w");
  console.say(2, start + 5, LINE.substr(start - 1, length));
}

void drawMessageBox(MainMenu& menu) {
  video::Console& console = menu.console();
  console.setColour("bg/n");
  console.frame(5, 2, 7, 78, video::FrameStyle::kSingle);
  console.setColour("g/n");
  console.say(6, 15, menu.messages.text[menu.SEL() - 1]);
  menu.session.video.clearWindow(8, 30, 8, 50);
}

// The catalog's name, indexes, counts and last date in use. Each number is written before its
// label, which covers the number field's first columns.
void drawInformationPanel(MainMenu& menu) {
  video::Console& console = menu.console();
  const catalog::SharedVariables& vars = menu.session.vars;
  label(console, 9, 5, "Database Information:");
  label(console, 11, 5, "Database In Use     :");
  console.say(11, 27, vars.DBNAM);
  label(console, 12, 5, "Indexed On          :");
  console.say(12, 27, "Title");
  console.say(13, 27, "Type");
  console.sayNumber(14, 25, static_cast<std::int64_t>(vars.HOWMANY), 10);
  label(console, 14, 5, "Number of Records   :");
  label(console, 15, 5, "Last Date in Use    :");
  locateUsageRow(menu);
  console.sayDate(15, 27, menu.session.table.dateField(catalog::kUsageDate));
  label(console, 16, 5, "Record Types/qty    :");
  for (std::size_t i = 0; i < menu.catalog.types.size(); ++i) {
    const catalog::RecordType& type = menu.catalog.types[i];
    const int row = 16 + static_cast<int>(i);
    const std::uint64_t count = vars.*(type.count);
    console.sayNumber(row, 33, static_cast<std::int64_t>(count), 10);
    console.say(row, 27, type.menuLabel);
    // The label leaves four columns for the count; a longer one is shown whole from column
    // 39, and the columns after it are blanked so a shorter count leaves nothing behind.
    std::string whole = std::to_string(count);
    if (whole.size() > 4) console.say(row, 39, whole.append(10 - whole.size(), ' '));
  }
}

// Today's day, month, date and year, the clock and the function keys.
void drawDatePanel(MainMenu& menu) {
  video::Console& console = menu.console();
  const video::LocalTime now = console.now();
  // Names are padded to the longest, so a shorter one leaves nothing of a longer one.
  std::string day = video::dayName(now), month = video::monthName(now);
  day.resize(9, ' ');
  month.resize(9, ' ');
  label(console, 11, 50, "Day   :");
  console.say(11, 58, day);
  label(console, 12, 50, "Month :");
  console.say(12, 58, month);
  label(console, 13, 50, "Date  :");
  console.sayNumber(13, 57, now.date.day, 3);
  console.say(13, 60, daySuffix(now.date.day));
  label(console, 14, 50, "Year  :");
  console.sayNumber(14, 57, now.date.year, 5);
  label(console, 15, 50, "Time  :");
  console.say(15, 58, video::clockText(now));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKeys = {{
      {"Help  :", "<F1>"},
      {"Manual:", "<F2>"},
      {"Return:", "<F3>"},
      {"Count :", "<F4>"},
      {"System:", "<F5>"},
      {"Quit  :", "<ESC>"},
  }};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    label(console, 16 + static_cast<int>(i), 50, kKeys[i].first);
    console.say(16 + static_cast<int>(i), 58, kKeys[i].second);
  }
}

// Everything that changes, drawn over what is on the screen; the frames stay as they are.
void contentPass(MainMenu& menu) {
  drawBar(menu);
  drawMessageBox(menu);
  drawInformationPanel(menu);
  drawDatePanel(menu);
  ui::drawTitleLine(menu.console(), 23);
  menu.console().setColour("bg/n,bg/n");
}

// Reads the keyboard without waiting until a key comes, rewriting the clock after every read.
int waitForKeyWithClock(MainMenu& menu) {
  const int key = ui::waitKeyWithClock(menu.console(), [&] { writeClock(menu); });
  menu.console().setColour("bg/n,bg/n");
  return key;
}

// Stores today's date in the active catalog's usage row, then ends the program. The date is on
// the disk once stored (the write journal holds it); when it cannot be stored, a box says so
// and the main menu goes on, every record of the catalog saved as it was.
void endFromMainMenu(MainMenu& menu) {
  locateUsageRow(menu);
  if (!menu.session.table.eof()) {
    try {
      menu.session.table.replaceDate(catalog::kUsageDate, menu.console().now().date);
    } catch (const data::DataError& error) {
      ui::reportDataError(menu.console(), menu.session.video, kDateNotStoredHeading, error);
      return;
    }
  }
  ui::endProgram(menu.session.video);
}

void carryOut(MainMenu& menu, int option) {
  menu.SEL() = option;
  if (option == kExit) {
    endFromMainMenu(menu);
    return;
  }
  if (option != kPrint) menu.session.vars.PSEL = 0;
  menu.console().saveScreen();
  ui::clearInsideFrames(menu.session.video);
  if (option == kPrint) {
    PRTDOC(menu.session);
  } else {
    PROCEDE(menu.session);
  }
}

// Runs an outside program over a cleared screen and puts the main menu back afterwards.
void runOutside(MainMenu& menu, const std::vector<std::string>& argv, bool withShellNotice) {
  video::Console& console = menu.console();
  console.saveScreen();
  menu.session.video.clearWindow(0, 0, 24, 79);
  int status;
  if (withShellNotice) {
    menu.session.video.CURSON();
    const std::string notice = "Enter EXIT to return to \"FOLIAN\"";
    console.say(0, 0, notice);
    status = console.runCommand(argv, notice);
    menu.session.video.CURSOFF();
  } else {
    status = console.runCommand(argv);
  }
  menu.session.video.clearWindow(0, 0, 24, 79);
  console.restoreScreen();
  const bool notStarted = withShellNotice ? status < 0 : ui::viewerDidNotStart(status);
  if (notStarted) ui::reportCommandFailure(console, menu.session.video, argv);
}

enum class KeyOutcome { kStay, kReturn, kRecount };

KeyOutcome actOnKey(MainMenu& menu, int key) {
  namespace k = video::key;
  int& SEL = menu.SEL();
  if (ui::moveBar(key, SEL, kExit, {k::kLeft, k::kRight, k::kHome, k::kEnd})) {
    return KeyOutcome::kStay;
  }
  switch (key) {
    case k::kEnter:
      carryOut(menu, SEL);
      return KeyOutcome::kStay;
    case k::kEsc:
      endFromMainMenu(menu);
      return KeyOutcome::kStay;
    case k::kF1:
      MENUHELP(menu.session);
      return KeyOutcome::kStay;
    case k::kF2:
      runOutside(menu, menu.session.settings.manualCommand, false);
      return KeyOutcome::kStay;
    case k::kF3:
      ui::clearInsideFrames(menu.session.video);
      return KeyOutcome::kReturn;
    case k::kF4:
      return KeyOutcome::kRecount;
    case k::kF5:
      runOutside(menu, menu.session.settings.shellCommand, true);
      return KeyOutcome::kStay;
    default:
      break;
  }
  static constexpr std::string_view kLetters = "ACDLPE";
  const int upper = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
  if (const auto at = kLetters.find(static_cast<char>(upper));
      upper > 0 && upper < 128 && at != std::string_view::npos) {
    carryOut(menu, static_cast<int>(at) + 1);
    return KeyOutcome::kStay;
  }
  ui::invalidEntryBox(menu.console(), menu.session.video);
  return KeyOutcome::kStay;
}

}  // namespace

std::string_view daySuffix(int day) {
  switch (day) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    default:
      return "th";
  }
}

MainMenuExit MAINMENU(ui::Session& session) {
  const catalog::Catalog& catalog = ui::activeCatalog(session);
  MainMenu menu{session, catalog,
                &catalog == &catalog::computerCatalog() ? kComputerMessages : kRegularMessages};
  session.vars.SEL = kAdd;
  session.vars.PSEL = 0;
  ui::drawMainFrames(session.console);
  for (;;) {
    contentPass(menu);
    switch (actOnKey(menu, waitForKeyWithClock(menu))) {
      case KeyOutcome::kStay:
        break;
      case KeyOutcome::kReturn:
        return MainMenuExit::kReturn;
      case KeyOutcome::kRecount:
        return MainMenuExit::kRecount;
    }
  }
}

void PROCEDE(ui::Session& session) {
  select::DLISTCAT(session);
}

void PRTDOC(ui::Session& session) {
  print::PRTORDER(session, PROCEDE);
}

}  // namespace folian::menu
