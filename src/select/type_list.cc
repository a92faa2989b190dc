#include "select/type_list.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "forms/add_form.h"
#include "forms/delete_form.h"
#include "print/report.h"
#include "select/operation_help.h"
#include "select/title_picker.h"
#include "ui/active_catalog.h"
#include "ui/colorbar.h"
#include "ui/key_wait.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::select {

namespace {

// What the list does on Enter and F1, from the main menu's SEL and the print menu's PSEL: the
// print menu enters with PSEL 3 (and SEL 5); the main menu sets PSEL to 0 and SEL to its option.
enum class Mode { kAdd, kChange, kDelete, kLocate, kPrint, kNone };

Mode modeOf(const catalog::SharedVariables& vars) {
  if (vars.PSEL == 3) return Mode::kPrint;
  switch (vars.SEL) {
    case 1:
      return Mode::kAdd;
    case 2:
      return Mode::kChange;
    case 3:
      return Mode::kDelete;
    case 4:
      return Mode::kLocate;
    default:
      return Mode::kNone;
  }
}

constexpr int kEntries = 8;
constexpr int kAllTypes = 7;  // "*": every record, in title order
constexpr int kReturn = 8;
constexpr int kDescriptionColumn = 19;
constexpr int kDescriptionWidth = 55;

// An entry of the list: its name (DMSGn) and its description (DDMSGn).
struct Entry {
  std::string_view name;
  std::string_view description;
};

std::array<Entry, kEntries> entriesOf(const catalog::Catalog& catalog) {
  std::array<Entry, kEntries> entries;
  for (std::size_t i = 0; i < catalog.types.size(); ++i) {
    entries[i] = {catalog.types[i].listName, catalog.types[i].description};
  }
  entries[kAllTypes - 1] = {catalog::kAllTypesName, catalog::kAllTypesDescription};
  entries[kReturn - 1] = {catalog::kReturnName, catalog::kReturnDescription};
  return entries;
}

int rowOf(int entry) {
  return 2 * entry + 5;
}

// The state of the list from its entry to its return.
struct TypeList {
  ui::Session& session;
  const catalog::Catalog& catalog;
  const Mode mode;
  const std::array<Entry, kEntries> entries;
  int DSEL = 1;     // the highlighted entry
  int DLSTSEL = 8;  // the entry highlighted before the last key

  video::Console& console() { return session.console; }
  const Entry& entry(int n) const { return entries[static_cast<std::size_t>(n - 1)]; }
};

void drawOnEntry(TypeList& list) {
  ui::drawMainFrames(list.console());
  ui::clearInsideFrames(list.session.video);
  ui::drawTitleLine(list.console(), 1);
  ui::drawNoticeLine(list.console());
}

// Rows 5 to 23, drawn over what is on the screen: the headings, the plain names, the entry left
// with its description blanked, the colorbar and the description of the highlighted entry.
void contentPass(TypeList& list) {
  video::Console& console = list.console();
  console.setColour("gr+/n");
  console.say(5, 3, "Type:");
  console.say(5, 19, "Examples:");
  console.say(5, 35, "Database in Use:");
  console.setColour("bg/n");
  console.say(5, 52, list.session.vars.DBNAM);
  for (int n = 1; n <= kEntries; ++n) console.say(rowOf(n), 3, list.entry(n).name);
  console.say(rowOf(list.DLSTSEL), 3, list.entry(list.DLSTSEL).name);
  console.say(rowOf(list.DLSTSEL), kDescriptionColumn, std::string(kDescriptionWidth, ' '));
  console.setColour("n/w");
  console.say(rowOf(list.DSEL), 3, list.entry(list.DSEL).name);
  console.setColour("g/n");
  console.say(rowOf(list.DSEL), kDescriptionColumn, list.entry(list.DSEL).description);
  console.setColour("bg/n");
  console.say(
      23, 3,
      video::cp437("── Move Colorbar UP ↑ or DOWN ↓ and press Enter <◄─┘> or <F1> for Help ──"));
}

// Opens the active catalog in type order for a type and in title order for "*".
void openCatalogFor(TypeList& list, int entry) {
  ui::reopenCatalog(list.session, entry == kAllTypes ? ui::Order::kByTitle : ui::Order::kByType);
}

// Add mode on "*": a message in the list's message area until a key.
void refuseAllTypesInAddMode(TypeList& list) {
  video::Console& console = list.console();
  console.saveScreen();
  list.session.video.clearWindow(19, 19, 20, 73);
  console.setColour("gr+/r");
  console.say(19, 19, "Not valid in Add mode, press any key to continue...");
  console.setColour("bg/n");
  console.newLine();
  console.waitKey();
  console.restoreScreen();
}

// Enter on a type or "*": the catalog opened in the order it needs, TYPEREC set, and the screen
// of the mode run on it. Each of them puts the saved list back before it returns.
void chooseType(TypeList& list, int entry) {
  ui::Session& session = list.session;
  openCatalogFor(list, entry);
  session.vars.TYPEREC =
      entry == kAllTypes ? "*" : std::string(list.catalog.types[entry - 1].value);
  video::Console& console = list.console();
  switch (list.mode) {
    case Mode::kAdd:
      if (entry == kAllTypes) {
        refuseAllTypesInAddMode(list);
      } else {
        console.saveScreen();
        forms::ADDDOC(session);
      }
      break;
    case Mode::kChange:
    case Mode::kDelete:
    case Mode::kLocate:
      console.saveScreen();
      GET_SEL(session);
      break;
    case Mode::kPrint:
      console.saveScreen();
      print::REPORT(session);
      session.video.clearWindow(0, 0, 24, 79);
      console.restoreScreen();
      break;
    case Mode::kNone:
      break;
  }
}

void showHelpOfMode(TypeList& list) {
  switch (list.mode) {
    case Mode::kAdd:
      ADDHELP(list.session);
      break;
    case Mode::kChange:
      MODHELP(list.session);
      break;
    case Mode::kDelete:
      DELHELP(list.session);
      break;
    case Mode::kLocate:
      LOCHELP(list.session);
      break;
    case Mode::kPrint:
      PRTHELP(list.session);
      break;
    case Mode::kNone:
      break;
  }
}

// Acts on one key; false when it leaves the list.
bool actOnKey(TypeList& list, int key) {
  namespace k = video::key;
  if (ui::moveBar(key, list.DSEL, kEntries, {k::kUp, k::kDown, k::kHome, k::kEnd})) return true;
  switch (key) {
    case k::kEnter:
      if (list.DSEL == kReturn) {
        ui::clearInsideFrames(list.session.video);
        return false;
      }
      chooseType(list, list.DSEL);
      return true;
    case k::kEsc:
      ui::clearInsideFrames(list.session.video);
      list.console().restoreScreen();
      return false;
    case k::kF1:
      showHelpOfMode(list);
      return true;
    default:
      ui::invalidEntryBox(list.console(), list.session.video,
                          {.top = 17, .lineOutput = true, .waitColour = "gr+/n"});
      return true;
  }
}

}  // namespace

void DLISTCAT(ui::Session& session) {
  const catalog::Catalog& catalog = ui::activeCatalog(session);
  TypeList list{session, catalog, modeOf(session.vars), entriesOf(catalog)};
  drawOnEntry(list);
  for (;;) {
    contentPass(list);
    // D: the code of the key read.
    const int D = ui::waitKeyWithClock(
        list.console(), [&] { ui::drawBracketedClock(list.console()); },
        ui::ClockRedraw::kReadsWithoutKey);
    // The key was meant for the list as it stood: after a deletion whose pack failed (its box
    // shown), the list is drawn again first.
    if (!forms::finishDeletion(session)) continue;
    list.DLSTSEL = list.DSEL;
    if (!actOnKey(list, D)) break;
  }
  session.vars.TYPEREC.clear();  // the chosen type belongs to the list
}

}  // namespace folian::select
