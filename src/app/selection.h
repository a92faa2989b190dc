#pragma once

#include <string_view>

#include "ui/session.h"

namespace folian::app {

// The database selection screen: Regular, Computer or Exit under a colorbar, with a greeting and
// a running clock. Never returns: the program ends from here (Exit, Esc) or from the main menu.
[[noreturn]] void DOCENTRY(ui::Session& session);

// The help screen of the selection screen; the screen is as before when it returns.
void DBNAMHLP(ui::Session& session);

// The greeting for an hour of the day (0-23): 14 characters.
std::string_view greeting(int hour);

}  // namespace folian::app
