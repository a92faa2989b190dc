#pragma once

#include "ui/session.h"

namespace folian::forms {

// The form for a new record of the type TYPEREC in the active catalog.
void ADDDOC(ui::Session& session);

}  // namespace folian::forms
