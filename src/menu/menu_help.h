#pragma once

#include "ui/session.h"

namespace folian::menu {

// One page of help over the lower part of the main menu, until a key; the main menu screen is
// put back as it was.
void MENUHELP(ui::Session& session);

}  // namespace folian::menu
