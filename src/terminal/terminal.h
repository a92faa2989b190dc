#pragma once

#include <memory>

#include "video/backend.h"

namespace folian::terminal {

// Takes over the terminal on standard input and output: full-screen, raw keys, the cells in
// the terminal's colours. The terminal is given back as it was when the backend is destroyed,
// and also when a signal ends the program (see signal_restore.h). Sets the character-type
// locale from the environment, so that a UTF-8 terminal shows the real glyphs.
// Throws std::runtime_error when standard input or output is not a terminal or the terminal
// cannot be set up.
std::unique_ptr<video::Backend> openTerminal();

}  // namespace folian::terminal
