#pragma once

namespace folian::terminal {

// Throws std::runtime_error naming the terminal type when its description cannot be found or
// it cannot move its cursor.
// `term_type` nullptr means $TERM; `fd` is the terminal's output. Leaves no terminal set up.
void requireKnownTerminal(const char* term_type, int fd);

}  // namespace folian::terminal
