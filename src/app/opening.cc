#include "app/opening.h"

#include "catalog/counting.h"
#include "menu/main_menu.h"
#include "ui/active_catalog.h"

namespace folian::app {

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
    // Holds the catalog from here until the user leaves it (or the program ends).
    catalog::countRecords(session.table, catalog, session.vars);
    if (menu::MAINMENU(session) != menu::MainMenuExit::kRecount) {
      session.table.release();
      return;
    }
  }
}

}  // namespace folian::app
