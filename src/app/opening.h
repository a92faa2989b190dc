#pragma once

#include "ui/session.h"

namespace folian::app {

// Opens and counts the catalog named by DBNAM, then runs its main menu; returns when the user
// leaves the main menu for the selection screen.
void HORMENU(ui::Session& session);

// Counts the active catalog ("One Moment Please..." meanwhile) and runs the main menu on the
// counts; a recount asked for in the main menu counts again and starts a fresh main menu.
void RECCOUNT(ui::Session& session);

}  // namespace folian::app
