#pragma once

#include <functional>

#include "ui/session.h"

namespace folian::app {

// The notice screen shown once at start: the terms of use and the warranty disclaimer in a
// double frame. Waits for any key (Esc and the function keys included), clears the screen,
// sets colour "gr/n" and runs `next` (the database selection screen).
void WARSCRN(ui::Session& session, const std::function<void(ui::Session&)>& next);

}  // namespace folian::app
