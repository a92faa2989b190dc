#pragma once

#include "ui/session.h"

namespace folian::select {

// The type list of the active catalog: the six types, "*" and "Return" under a colorbar. Enter
// on a type opens the catalog in the order it needs, sets TYPEREC and hands over by the mode that
// SEL and PSEL give: the add form, the title picker, or the screen browse.
void DLISTCAT(ui::Session& session);

}  // namespace folian::select
