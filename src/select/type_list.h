#pragma once

#include "ui/session.h"

namespace folian::select {

// The type list of the active catalog: its six types, "*" (all types) and "Return" under a
// colorbar. Enter on a type or "*" opens the catalog in the order it needs, sets TYPEREC and
// hands over by the mode that SEL and PSEL give: the add form (SEL 1), the title picker (SEL 2 to
// 4) or the screen browse (PSEL 3, from the print menu); the list shows again afterwards with the
// colorbar where it was. "Return" and Esc leave it; Esc also puts back the screen its caller
// saved.
void DLISTCAT(ui::Session& session);

}  // namespace folian::select
