#pragma once

#include <string_view>

#include "ui/session.h"

namespace folian::menu {

// How a main menu ended without ending the program.
enum class MainMenuExit {
  kReturn,   // F3: back to the selection screen
  kRecount,  // F4: count again and start a fresh main menu
};

// The hub screen of the active catalog: the option bar, the information panel with its counts
// and the last date in use, today's date and a running clock. Exit and Esc store today's date for
// the catalog and end the program.
MainMenuExit MAINMENU(ui::Session& session);

// Hand-over to the type list (Add, Change, Delete, Locate).
void PROCEDE(ui::Session& session);
// Hand-over to the print menu.
void PRTDOC(ui::Session& session);

// "st", "nd", "rd" or "th" for a day of the month.
std::string_view daySuffix(int day);

}  // namespace folian::menu
