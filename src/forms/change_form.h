#pragma once

#include <optional>

#include "forms/records.h"
#include "ui/session.h"

namespace folian::forms {

// MODDOC: the change form. Opens the picked record and edits its six fields; each entry's text
// is stored into the record when the user leaves the entry, and the open indexes follow.
void MODDOC(ui::Session& session, const std::optional<Pick>& pick);

}  // namespace folian::forms
