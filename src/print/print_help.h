#pragma once

#include "ui/session.h"

namespace folian::print {

// The help page of the print menu: over the inside of its main frame until a key, then the menu
// screen exactly as it was.
void PRINTHLP(ui::Session& session);

}  // namespace folian::print
