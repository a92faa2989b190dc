#pragma once

#include <optional>

#include "forms/records.h"
#include "ui/session.h"

namespace folian::forms {

// DELDOC: the delete form. Shows the picked record as stored and asks for a one-character
// answer; on "Y" (or "y") the record is marked deleted and the table packed, which removes it
// for good and rebuilds both indexes. The mark is on the disk before the form closes; the pack
// goes on beside the screens that follow (data::Table::packInBackground), until
// finishDeletion().
void DELDOC(ui::Session& session, const std::optional<Pick>& pick);

// Waits for the pack of the last deletion to end, when one goes on; when it failed, shows the
// box the delete form shows for a failed pack and returns false. True otherwise.
bool finishDeletion(ui::Session& session);

}  // namespace folian::forms
