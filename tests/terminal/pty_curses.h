#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "terminal/curses_terminal.h"

namespace folian::terminal {

// A CursesTerminal of a given type on the slave side of a pseudo-terminal, with the master
// side to type into. What the terminal writes is read away and dropped.
class PtyCurses {
 public:
  explicit PtyCurses(const char* term_type) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    winsize size{25, 80, 0, 0};
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    in_ = fdopen(dup(slave), "r");
    out_ = fdopen(slave, "w");
    terminal_ = std::make_unique<CursesTerminal>(term_type, out_, in_);
    set_up_output_ = drain();
  }
  ~PtyCurses() {
    terminal_.reset();
    std::fclose(in_);
    std::fclose(out_);
    close(master_);
  }

  CursesTerminal& terminal() { return *terminal_; }
  // What the terminal wrote while it was set up.
  const std::string& setUpOutput() const { return set_up_output_; }

  void type(std::string_view bytes) {
    drain();
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("typing into the pseudo-terminal failed");
    }
  }

  // Everything the terminal wrote since the last call.
  std::string drain() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::unique_ptr<CursesTerminal> terminal_;
  std::string set_up_output_;
};

// What the terminal reads while another thread types `pieces`, `gap` apart, starting once the
// read is under way; reading stops when nothing comes for a while.
inline std::vector<TerminalInput> readWhileTyping(PtyCurses& pty,
                                                  const std::vector<std::string>& pieces,
                                                  std::chrono::milliseconds gap) {
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(gap);
      pty.type(pieces[i]);
    }
  });
  std::vector<TerminalInput> inputs;
  const int quiet_ms = static_cast<int>(gap.count()) + 300;
  for (TerminalInput got = pty.terminal().read(3000); got.kind != TerminalInput::Kind::kTimeout;
       got = pty.terminal().read(quiet_ms)) {
    inputs.push_back(got);
  }
  typist.join();
  return inputs;
}

}  // namespace folian::terminal
