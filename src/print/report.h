#pragma once

#include "ui/session.h"

namespace folian::print {

// The records of the active catalog as blocks of text lines, without the author.
//   PSEL 3, the screen browse: from the first record of the type TYPEREC ("*": from the first
//   record) on to the end of the catalog, three at a time, asking after each three whether to
//   go on ("Y" and anything else), back ("B") or stop ("N").
//   PSEL 4 and 5, the export: every record from the current one to the end into the catalog's
//   text file (COMPUTER.TXT or REGULAR.TXT in the catalog folder), the lines shown on the screen
//   as they are written; the print menu's frames are drawn again at the end. A file that cannot
//   be written is explained in a box, and the file as it was is kept.
void REPORT(ui::Session& session);

}  // namespace folian::print
