#include "app/opening.h"

#include "catalog/counting.h"
#include "catalog/held_catalog.h"
#include "menu/main_menu.h"
#include "ui/active_catalog.h"
#include "ui/failure_box.h"

namespace folian::app {

namespace {

// A catalog whose table holds records after its header's count is open for reading only: a box
// says so, and what mends it, before its main menu.
void reportWritesRefused(ui::Session& session) {
  if (const data::DataError* refusal = session.table.writeRefusal()) {
    ui::reportDataError(
        session.console, session.video,
        "The " + session.vars.DBNAM + " catalog is open for reading only:", *refusal);
  }
}

}  // namespace

void HORMENU(ui::Session& session) {
  RECCOUNT(session);
}

void RECCOUNT(ui::Session& session) {
  const catalog::Catalog& catalog = ui::activeCatalog(session);
  // A recount replaces the running main menu by a fresh one: a loop, so the stack does not grow
  // with every recount and one return brings the user back to the selection screen.
  for (;;) {
    session.console.say(8, 30, "One Moment Please...");
    session.console.present();  // shown while a large catalog is counted
    // Holds the folder and the catalog from here until the user leaves it (or the program ends).
    catalog::holdUsageTable(session.table);
    catalog::countRecords(session.table, catalog, session.vars);
    reportWritesRefused(session);
    if (menu::MAINMENU(session) != menu::MainMenuExit::kRecount) {
      session.table.release();
      session.table.close();
      return;
    }
  }
}

}  // namespace folian::app
