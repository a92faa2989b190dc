#pragma once

#include "ui/session.h"

namespace folian::forms {

// ADDDOC: the form for a new record of the type TYPEREC in the active catalog. The record is
// appended once, when the form ends, holding the type and every entry the user left; a form
// left before any entry was changed appends nothing.
void ADDDOC(ui::Session& session);

}  // namespace folian::forms
