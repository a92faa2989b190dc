#include "video/terminal_probe.h"

// term.h defines a macro for every capability name, so it stays out of the other files.
#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace folian::video {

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
  del_curterm(set_curterm(nullptr));
}

}  // namespace folian::video
