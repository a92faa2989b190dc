#pragma once

#include "ui/session.h"

namespace folian::select {

// The help screens of the type list, one for each of its modes: each is drawn over the list,
// waits for one key (which is not used) and puts the list back as it was. Their save and restore
// use the console's one screen buffer, so the buffer is empty afterwards.
void ADDHELP(ui::Session& session);  // Add mode
void MODHELP(ui::Session& session);  // Change mode
void DELHELP(ui::Session& session);  // Delete mode
void LOCHELP(ui::Session& session);  // Locate mode
// Print mode: clears nothing, its nineteen rows are written whole, blanks included.
void PRTHELP(ui::Session& session);

// The general instructions of the title picker: rows 5 to 23, columns 1 to 77, until a key; row
// 24 (the picker's prompt) and column 78 are not touched.
void HLP_GEN(ui::Session& session);

}  // namespace folian::select
