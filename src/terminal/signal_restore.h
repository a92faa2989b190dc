#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <string_view>

namespace folian::terminal {

// Puts the terminal back when a signal ends the program: on SIGINT, SIGTERM, SIGQUIT, SIGHUP,
// SIGABRT and SIGBUS (a mapped table cut short by another program) its handler writes the prepared
// leave sequence to the terminal, sets back the terminal modes saved before full-screen mode, and
// re-raises the signal with its default action, so the program still ends as the signal says.
// SIGPIPE is ignored while it lives. The handler uses only async-signal-safe calls (write,
// tcsetattr, raise): endwin is not one. A signal that was ignored when it was set up stays ignored.
// Only one may exist at a time; the destructor puts the previous dispositions back.
class SignalRestore {
 public:
  // `fd` is the terminal, `saved` its modes before full-screen mode, `leave` the bytes that
  // leave full-screen mode. Throws std::length_error when `leave` is too long to keep.
  SignalRestore(int fd, const termios& saved, std::string_view leave);
  ~SignalRestore();
  SignalRestore(const SignalRestore&) = delete;
  SignalRestore& operator=(const SignalRestore&) = delete;

  static constexpr std::array<int, 6> kSignals = {SIGINT, SIGTERM, SIGQUIT,
                                                  SIGHUP, SIGABRT, SIGBUS};

 private:
  std::array<struct sigaction, kSignals.size()> previous_{};
  struct sigaction previous_pipe_ {};
};

}  // namespace folian::terminal
