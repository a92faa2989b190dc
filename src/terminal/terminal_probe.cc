#include "terminal/terminal_probe.h"

// term.h defines a macro for every capability name, so it stays out of the other files.
#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace folian::terminal {

void requireKnownTerminal(const char* term_type, int fd) {
  // newterm on an unknown type fails too, but leaves memory of its own behind; setupterm does
  // not, so the type is checked with it first.
  int error = 0;
  if (setupterm(term_type, fd, &error) != OK) {
    const char* name = term_type != nullptr ? term_type : std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
      throw std::runtime_error("TERM is not set, so the terminal type is not known");
    }
    throw std::runtime_error(
        error == 0 ? "the terminal type \"" + std::string(name) + "\" has no terminfo description"
                   : "no terminfo database found for the terminal \"" + std::string(name) + "\"");
  }
  // The screens are drawn cell by cell: a terminal that cannot move its cursor (such as "dumb")
  // would show nothing usable.
  const bool addressable =
      cursor_address != nullptr && cursor_address != reinterpret_cast<char*>(-1);
  del_curterm(set_curterm(nullptr));
  if (!addressable) {
    const char* name = term_type != nullptr ? term_type : std::getenv("TERM");
    throw std::runtime_error("the terminal type \"" + std::string(name != nullptr ? name : "") +
                             "\" cannot move its cursor; run FOLIAN in a terminal such as xterm, "
                             "the Linux console, tmux or screen");
  }
}

}  // namespace folian::terminal
