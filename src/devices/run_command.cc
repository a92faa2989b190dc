#include "devices/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <string_view>

namespace folian::devices {
namespace {

// Ignores SIGINT and SIGQUIT for its lifetime.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_int_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &saved_int_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction saved_int_ {};
  struct sigaction saved_quit_ {};
};

// The terminal on standard input handed to a child in a process group of its own, so that what
// the user types there (Ctrl-C, Ctrl-Z) reaches the child and not us, and taken back when it ends.
// For its lifetime SIGTTOU is blocked, so that we may hand the terminal on and take it back from
// the background, and SIGTSTP is at its default action, so that we stop plainly with a stopped
// child and no handler redraws our screen over it when we are continued.
class ForegroundHandOver {
 public:
  // Whether we can hand the terminal over: standard input is a terminal whose foreground process
  // group is ours.
  static bool possible() {
    return isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp();
  }

  ForegroundHandOver() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved_mask_);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, &saved_tstp_);
  }
  ~ForegroundHandOver() {
    takeBack();
    sigaction(SIGTSTP, &saved_tstp_, nullptr);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  ForegroundHandOver(const ForegroundHandOver&) = delete;
  ForegroundHandOver& operator=(const ForegroundHandOver&) = delete;

  // The child `group` has stopped (Ctrl-Z). We take the terminal back and stop as well, as a
  // job of the shell that started us, so that shell has the terminal as for any stopped job;
  // when it continues us in the foreground (fg) the child gets the terminal again and goes on.
  // Where no shell would continue us, the child goes on at once.
  void followStop(pid_t group) {
    takeBack();
    if (shellAboveControlsJobs()) {
      kill(getpid(), SIGTSTP);
      // Continued in the background (bg): stopped again until we are in the foreground.
      for (pid_t foreground = tcgetpgrp(STDIN_FILENO);
           foreground >= 0 && foreground != getpgrp() && shellAboveControlsJobs();
           foreground = tcgetpgrp(STDIN_FILENO)) {
        kill(getpid(), SIGTSTP);
      }
    }
    tcsetpgrp(STDIN_FILENO, group);
    kill(-group, SIGCONT);
  }

 private:
  void takeBack() { tcsetpgrp(STDIN_FILENO, getpgrp()); }

  // Whether our parent is a shell with job control, which sees us stop and can continue us: it
  // is in our session but in a process group of its own. Otherwise (we lead the session, or the
  // parent shares our process group) nothing would continue us.
  static bool shellAboveControlsJobs() {
    const pid_t parent = getppid();
    return getsid(parent) == getsid(0) && getpgid(parent) != getpgrp();
  }

  sigset_t saved_mask_{};
  struct sigaction saved_tstp_ {};
};

// Descriptors a child gets as its standard input, output and error; -1 keeps ours.
struct Redirection {
  int in = -1;
  int out = -1;
  int err = -1;
};

// In the child, between fork and exec: only async-signal-safe calls. With `own_foreground` the
// child makes a process group of its own the terminal's foreground first (SIGTTOU is blocked).
[[noreturn]] void execChild(char* const* args, int report_fd, const Redirection& redirect,
                            bool own_foreground) {
  if (own_foreground) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if ((redirect.in >= 0 && dup2(redirect.in, 0) < 0) ||
      (redirect.out >= 0 && dup2(redirect.out, 1) < 0) ||
      (redirect.err >= 0 && dup2(redirect.err, 2) < 0)) {
    const int error = errno;
    [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
    _exit(127);
  }
  // Everything above 2 but the report pipe, which closes itself on a successful exec.
  if (report_fd > 3) close_range(3, static_cast<unsigned>(report_fd - 1), 0);
  close_range(static_cast<unsigned>(report_fd + 1), UINT_MAX, 0);
  execvp(args[0], args);
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
  _exit(127);
}

int statusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Waits until `child` ends and returns its wait status, or -1 when waiting failed. A child stopped
// while it has the terminal is followed as `hand_over` says.
int waitForEnd(pid_t child, ForegroundHandOver* hand_over) {
  for (;;) {
    int wait_status = 0;
    const pid_t waited = waitpid(child, &wait_status, hand_over != nullptr ? WUNTRACED : 0);
    if (waited < 0 && errno == EINTR) continue;
    if (waited != child) return -1;
    if (!WIFSTOPPED(wait_status)) return wait_status;
    hand_over->followStop(child);
  }
}

int runRedirected(const std::vector<std::string>& argv, const Redirection& redirect,
                  bool on_terminal) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  InterruptsIgnored ignored;
  std::optional<ForegroundHandOver> hand_over;
  if (on_terminal && ForegroundHandOver::possible()) hand_over.emplace();
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) execChild(args.data(), report[1], redirect, hand_over.has_value());
  // Also here, so that the group is there whichever of us comes first (after the child's exec
  // this fails, the child having done it).
  if (hand_over) setpgid(child, child);
  close(report[1]);

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  const int wait_status = waitForEnd(child, hand_over ? &*hand_over : nullptr);
  if (got == static_cast<ssize_t>(sizeof exec_error)) return -1;
  if (wait_status < 0) return -1;
  return statusOf(wait_status);
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  return runRedirected(argv, {}, true);
}

ProgramResult runProgramOnInput(const std::vector<std::string>& argv, int input) {
  ProgramResult result;
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The error output goes to a file of its own, read once the program has ended: a pipe would
  // need reading while it runs, and would hold us up for as long as any child it left behind
  // keeps it open.
  const int errors = memfd_create("folian-errors", MFD_CLOEXEC);
  if (discard < 0 || errors < 0) {
    if (discard >= 0) close(discard);
    if (errors >= 0) close(errors);
    return result;
  }
  result.status = runRedirected(argv, {input, discard, errors}, false);
  close(discard);
  char text[512];
  ssize_t got;
  do {
    got = pread(errors, text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  close(errors);
  if (got > 0) {
    const std::string_view all(text, static_cast<std::size_t>(got));
    result.firstErrorLine = all.substr(0, all.find('\n'));
  }
  return result;
}

}  // namespace folian::devices
