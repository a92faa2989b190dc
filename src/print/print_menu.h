#pragma once

#include <functional>

#include "ui/session.h"

namespace folian::print {

// The print menu: print, browse or export the active catalog. `PROCEDE` runs the type list, which
// the browse option enters in Print mode; it is passed in because the type list's room stands
// above this one.
void PRTORDER(ui::Session& session, const std::function<void(ui::Session&)>& PROCEDE);

}  // namespace folian::print
