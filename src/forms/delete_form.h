#pragma once

#include <optional>

#include "forms/records.h"
#include "ui/session.h"

namespace folian::forms {

// DELDOC: the delete form. Shows the picked record as stored and asks for a one-character
// answer; on "Y" (or "y") the record is marked deleted and the table packed, which removes it
// for good and rebuilds both indexes.
void DELDOC(ui::Session& session, const std::optional<Pick>& pick);

}  // namespace folian::forms
