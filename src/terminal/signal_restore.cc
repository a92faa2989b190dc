#include "terminal/signal_restore.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace folian::terminal {
namespace {

// What the handler needs, prepared before any signal can come. A signal handler can reach
// nothing but static storage, so this is the one object of the program kept there; it is set
// by the one SignalRestore and cleared by its destructor.
struct RestoreState {
  int fd = -1;
  termios saved{};
  char leave[256] = {};
  std::size_t leave_length = 0;
};

RestoreState restore_state;
std::atomic<bool> restore_armed{false};

extern "C" void restoreAndReraise(int sig) {
  const int saved_errno = errno;
  if (restore_armed.load()) {
    const RestoreState& state = restore_state;
    std::size_t done = 0;
    while (done < state.leave_length) {
      const ssize_t n = write(state.fd, state.leave + done, state.leave_length - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(state.fd, TCSAFLUSH, &state.saved);
  }
  errno = saved_errno;
  // The handler was installed with SA_RESETHAND, so the disposition is the default again;
  // the signal stays pending until the handler returns and then takes its default action.
  raise(sig);
}

}  // namespace

SignalRestore::SignalRestore(int fd, const termios& saved, std::string_view leave) {
  if (leave.size() > sizeof restore_state.leave) {
    throw std::length_error("terminal leave sequence of " + std::to_string(leave.size()) +
                            " bytes is longer than the signal handler can keep");
  }
  restore_state.fd = fd;
  restore_state.saved = saved;
  std::memcpy(restore_state.leave, leave.data(), leave.size());
  restore_state.leave_length = leave.size();
  restore_armed.store(true);

  struct sigaction handler {};
  handler.sa_handler = restoreAndReraise;
  sigemptyset(&handler.sa_mask);
  for (int sig : kSignals) sigaddset(&handler.sa_mask, sig);
  handler.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &handler, &previous_[i]);
    // A signal ignored when we started (nohup, a background job) stays ignored.
    const bool was_ignored =
        (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN;
    if (was_ignored) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_);
}

SignalRestore::~SignalRestore() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &previous_[i], nullptr);
  }
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  restore_armed.store(false);
}

}  // namespace folian::terminal
