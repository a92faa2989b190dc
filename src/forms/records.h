#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/session.h"

namespace folian::forms {

// What the title picker hands over: the picked title as it is stored, and the number of the
// record it was read from, so the form acts on exactly that record.
struct Pick {
  std::string title;
  std::uint32_t record = 0;
};

// Opens the form of the main menu's operation on the picked record: SEL 2 the change form, 3 the
// delete form, 4 the view form. `pick` is empty when the picker had no title to offer.
void RECORDS(ui::Session& session, const std::optional<Pick>& pick);

}  // namespace folian::forms
