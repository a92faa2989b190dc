#pragma once

#include <functional>

#include "app/session.h"

namespace folian::app {

// The start of the program: hides the cursor for the whole run and shows the notice, which
// hands over to `afterNotice` (the database selection screen).
void runProgram(Session& session, const std::function<void(Session&)>& afterNotice);

// Ends the program as the selection screen's Exit does: clears the whole screen, shows the
// cursor again in the shape it had at start and throws ProgramEnd. Never returns.
[[noreturn]] void endProgram(Session& session);

}  // namespace folian::app
