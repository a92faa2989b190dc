#include "print/print_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "print/listing.h"
#include "print/print_help.h"
#include "print/report.h"
#include "ui/active_catalog.h"
#include "ui/colorbar.h"
#include "ui/key_wait.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::print {

namespace {

// The options, by the value of PSEL.
enum Option {
  kByTitle = 1,
  kByType,
  kToScreen,
  kFileByTitle,
  kFileByType,
  kReturn,
};

// PMSG1 to PMSG6: the option texts, each 41 characters, option n written at 2n + 5, 20.
constexpr std::array<std::string_view, 6> PMSG = {
    "Print all records alphabetically by Title", "Print all records alphabetically by Type ",
    "Write records by Title or Type to screen ", "   Write records by Title to file .txt   ",
    "   Write records by Type to file .txt    ", "           Return To Mainmenu            ",
};

constexpr int kOptionColumn = 20;
int optionRow(int option) {
  return 2 * option + 5;
}

void drawOption(video::Console& console, int option) {
  console.say(optionRow(option), kOptionColumn, PMSG[static_cast<std::size_t>(option - 1)]);
}

// Everything inside the frames: the title rows, the options with the colorbar on PSEL (the
// option PLSTSEL it left plain again) and the hint row.
void drawMenu(video::Console& console, int PSEL, int PLSTSEL) {
  ui::drawTitleLine(console, 1);
  ui::drawNoticeLine(console);
  console.setColour("g/n");
  console.say(5, 3, "<F1> Help");
  for (int option = kByTitle; option <= kReturn; ++option) drawOption(console, option);
  drawOption(console, PLSTSEL);
  console.setColour("n/w");
  drawOption(console, PSEL);
  console.setColour("bg/n");
  console.say(
      23, 3,
      video::cp437(" ── Move Colorbar UP ↑ or DOWN ↓ and press Enter <◄─┘> to select option ──"));
}

void drawClock(video::Console& console) {
  ui::drawBracketedClock(console);
  // The clock text is written under "bg/n,n/n"; the standard colour is "bg/n" after it.
  console.setColour("bg/n,n/n");
}

// The order of the records an option prints or writes.
ui::Order orderOf(int option) {
  return option == kByTitle || option == kFileByTitle ? ui::Order::kByTitle : ui::Order::kByType;
}

void carryOut(ui::Session& session, int option, const std::function<void(ui::Session&)>& PROCEDE) {
  switch (option) {
    case kByTitle:
    case kByType:
      ui::reopenCatalog(session, orderOf(option));
      PRINTLOG(session);
      break;
    case kToScreen:
      ui::reopenCatalog(session, ui::Order::kByType);
      // The type list takes SEL 5 with PSEL 3 as its Print mode.
      session.vars.SEL = 5;
      session.vars.PSEL = kToScreen;
      PROCEDE(session);
      // Esc in the type list puts back the one saved screen, which may still be the main menu's,
      // saved before this menu opened; the menu's own texts would not cover all of it.
      ui::clearInsideFrames(session.video);
      break;
    case kFileByTitle:
    case kFileByType:
      ui::reopenCatalog(session, orderOf(option));
      REPORT(session);
      break;
    default:
      break;
  }
}

}  // namespace

void PRTORDER(ui::Session& session, const std::function<void(ui::Session&)>& PROCEDE) {
  namespace k = video::key;
  video::Console& console = session.console;
  int& PSEL = session.vars.PSEL;  // the option under the bar; stays after the menu is left
  console.setColour("g/n");
  PSEL = kByTitle;
  int PLSTSEL = kReturn;  // the option the bar stood on before the last key
  ui::drawMainFrames(console);
  for (;;) {
    drawMenu(console, PSEL, PLSTSEL);
    const int key = ui::waitKeyWithClock(console, [&] { drawClock(console); });
    PLSTSEL = PSEL;
    if (ui::moveBar(key, PSEL, kReturn, {k::kUp, k::kDown, k::kHome, k::kEnd})) continue;
    if (key == k::kEsc || (key == k::kEnter && PSEL == kReturn)) {
      ui::clearInsideFrames(session.video);
      return;
    }
    if (key == k::kEnter) {
      carryOut(session, PSEL, PROCEDE);
    } else if (key == k::kF1) {
      PRINTHLP(session);
    } else {
      ui::invalidEntryBox(
          console, session.video,
          {.top = 16, .lineOutput = true, .bellAfterSave = true, .waitColour = "gr/n"});
    }
  }
}

}  // namespace folian::print
