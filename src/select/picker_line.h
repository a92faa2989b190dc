#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/session.h"

namespace folian::select {

// Row 23 of the title picker, which its pages leave blank: the jump text while it is kept, the
// find prompt, and what a find that matched nothing was looking for. Each writes inside the
// frame (columns 1 to 78) and nothing else.

// Blanks row 23 (clear window 23,1 to 23,78).
void clearPickerLine(ui::Session& session);

// "Jump:" at 23,2 in "gr+/n" and the jump text from 23,8 in "bg/n"; when no title begins so,
// followed by "  (no title begins so)". The rest of the row blank.
void showJumpText(ui::Session& session, std::string_view jump, bool found);

// The find prompt: "Find:" at 23,2 and the keys it takes, "<◄─┘> Find  <ESC> Close", at 23,55 in
// "gr+/n", and between them an entry of the field editor for the words at 23,8 (46 characters,
// black on white), the cursor shown in it. Enter (or leaving the entry forwards) gives what the
// entry holds; Esc gives nothing. Row 23 is blank after, the cursor hidden again and the colours
// as they were.
std::optional<std::string> askFindWords(ui::Session& session);

// `Nothing found for "WORDS"` at 23,2 in "bg/n", cut at column 78.
void showNothingFound(ui::Session& session, std::string_view words);

}  // namespace folian::select
