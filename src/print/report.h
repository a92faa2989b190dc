#pragma once

#include "ui/session.h"

namespace folian::print {

// The records of the active catalog as blocks of text lines: PSEL 3 browses them on the screen
// three at a time from the type TYPEREC; PSEL 4 and 5 write them all to the catalog's text file.
void REPORT(ui::Session& session);

}  // namespace folian::print
