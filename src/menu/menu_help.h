#pragma once

#include "app/session.h"

namespace folian::menu {

// One page of help over the lower part of the main menu, until a key; the main menu screen is
// put back as it was.
void MENUHELP(app::Session& session);

}  // namespace folian::menu
