#pragma once

#include <optional>

#include "forms/records.h"
#include "ui/session.h"

namespace folian::forms {

// VUEDOC: the view form. Shows the picked record, letters in upper case, until a key.
void VUEDOC(ui::Session& session, const std::optional<Pick>& pick);

}  // namespace folian::forms
