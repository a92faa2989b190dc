#pragma once

#include <functional>

#include "ui/session.h"

namespace folian::app {

// The start of the program: hides the cursor for the whole run and shows the notice, which
// hands over to `afterNotice` (the database selection screen).
void runProgram(ui::Session& session, const std::function<void(ui::Session&)>& afterNotice);

}  // namespace folian::app
