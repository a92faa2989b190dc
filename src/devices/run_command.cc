#include "devices/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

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
  bool ownGroup = false;       // the child leads a process group of its own
  bool ownForeground = false;  // ... and that group is the terminal's foreground (SIGTTOU blocked)
  char* const* environment = nullptr;  // the child's environment; nullptr: ours
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char* const* args, int report_fd, const Redirection& redirect) {
  if (redirect.ownGroup || redirect.ownForeground) setpgid(0, 0);
  if (redirect.ownForeground) tcsetpgrp(STDIN_FILENO, getpid());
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
  if (redirect.environment != nullptr) {
    execvpe(args[0], args, redirect.environment);
  } else {
    execvp(args[0], args);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
  _exit(127);
}

int statusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// A child started by startChild(): its process id, or -1 with exec_failed when it could not
// start.
struct Started {
  pid_t child = -1;
  bool exec_failed = false;
};

Started startChild(const std::vector<std::string>& argv, const Redirection& redirect) {
  Started started;
  if (argv.empty()) return started;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return started;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return started;
  }
  if (child == 0) execChild(args.data(), report[1], redirect);
  // Both sides set the group, so that it stands whichever runs first (after the child's exec this
  // fails, the child having done it).
  if (redirect.ownGroup || redirect.ownForeground) setpgid(child, child);
  close(report[1]);

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  started.child = child;
  started.exec_failed = got == static_cast<ssize_t>(sizeof exec_error);
  return started;
}

// Waits for `child`; its status as runProgram() gives it.
int reap(pid_t child, int options, bool* ended) {
  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &wait_status, options);
  } while (waited < 0 && errno == EINTR);
  *ended = waited != 0;
  if (waited != child) return -1;
  return statusOf(wait_status);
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
    // Stops are reported (WUNTRACED) only when there is a hand-over to follow them.
    if (hand_over != nullptr) hand_over->followStop(child);
  }
}

// Runs `argv` to its end. With `on_terminal`, a child of a terminal in our foreground gets that
// terminal in a process group of its own (ForegroundHandOver).
int runRedirected(const std::vector<std::string>& argv, Redirection redirect, bool on_terminal) {
  InterruptsIgnored ignored;
  std::optional<ForegroundHandOver> hand_over;
  if (on_terminal && ForegroundHandOver::possible()) hand_over.emplace();
  redirect.ownForeground = hand_over.has_value();
  const Started started = startChild(argv, redirect);
  if (started.child < 0) return -1;
  const int wait_status = waitForEnd(started.child, hand_over ? &*hand_over : nullptr);
  if (started.exec_failed || wait_status < 0) return -1;
  return statusOf(wait_status);
}

// The first line of what a program wrote into the file `errors`.
std::string firstLineOf(int errors) {
  char text[512];
  ssize_t got;
  do {
    got = pread(errors, text, sizeof text, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return "";
  const std::string_view all(text, static_cast<std::size_t>(got));
  return std::string(all.substr(0, all.find('\n')));
}

// Whether a process of the group `group` is still running. A member that has ended but whose
// parent is gone stays in the group until another process waits for it, which may take that
// one a while: only the running ones count.
bool groupIsRunning(pid_t group) {
  if (killpg(group, 0) != 0) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (name) state ppid pgrp ...: the name may hold anything but ends at the last ')'.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(text.substr(end + 1));
    char state = 0;
    long parent = 0, pgrp = 0;
    if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z') return true;
  }
  return error ? true : false;
}

void sleepFor(std::chrono::milliseconds duration) {
  const long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  const timespec wait{static_cast<time_t>(nanos / 1'000'000'000),
                      static_cast<long>(nanos % 1'000'000'000)};
  nanosleep(&wait, nullptr);
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  return runRedirected(argv, {}, true);
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<char*> entries;
  entries.reserve(environment.size() + 1);
  for (const std::string& entry : environment) entries.push_back(const_cast<char*>(entry.c_str()));
  entries.push_back(nullptr);
  Redirection redirect;
  redirect.environment = entries.data();
  return runRedirected(argv, redirect, true);
}

ProgramResult runProgramOnInput(const std::vector<std::string>& argv, int input) {
  RunningProgram program(argv, input);
  program.waitFor(std::chrono::milliseconds(-1));
  return program.result();
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, int input) {
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The error output goes to a file of its own, read once the program has ended: a pipe would
  // need reading while it runs, and would hold us up for as long as any child it left behind
  // keeps it open.
  errors_ = memfd_create("folian-errors", MFD_CLOEXEC);
  if (discard >= 0 && errors_ >= 0) {
    const Started started = startChild(argv, {input, discard, errors_, true});
    child_ = started.child;
    if (started.exec_failed) {
      bool ended = false;
      reap(child_, 0, &ended);
      child_ = -1;
    }
  }
  if (discard >= 0) close(discard);
  if (child_ >= 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
}

RunningProgram::~RunningProgram() {
  if (child_ >= 0) stop();
  if (pidfd_ >= 0) close(pidfd_);
  if (errors_ >= 0) close(errors_);
}

bool RunningProgram::waitFor(std::chrono::milliseconds timeout) {
  using std::chrono::milliseconds;
  if (child_ < 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool ended = false;
    const int status = reap(child_, WNOHANG, &ended);
    if (ended) {
      status_ = status;
      child_ = -1;
      return true;
    }
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (timeout >= milliseconds(0) && left <= milliseconds(0)) return false;
    const milliseconds step = timeout < milliseconds(0) ? milliseconds(-1) : left;
    if (pidfd_ >= 0) {
      pollfd ready{pidfd_, POLLIN, 0};
      poll(&ready, 1, static_cast<int>(step.count()));
    } else {
      sleepFor(step < milliseconds(0) || step > milliseconds(10) ? milliseconds(10) : step);
    }
  }
}

void RunningProgram::stop(std::chrono::milliseconds grace) {
  if (child_ < 0) return;
  const pid_t group = child_;
  killpg(group, SIGTERM);
  // SIGTERM ends a program stopped by job control only once it goes on.
  killpg(group, SIGCONT);
  const auto killAt = std::chrono::steady_clock::now() + grace;
  for (bool killed = false;;) {
    if (child_ >= 0) waitFor(std::chrono::milliseconds(0));
    if (child_ < 0 && !groupIsRunning(group)) return;
    if (!killed && std::chrono::steady_clock::now() >= killAt) {
      killpg(group, SIGKILL);
      killed = true;
    }
    sleepFor(std::chrono::milliseconds(10));
  }
}

ProgramResult RunningProgram::result() const {
  ProgramResult result;
  result.status = status_;
  if (errors_ >= 0 && status_ >= 0) result.firstErrorLine = firstLineOf(errors_);
  return result;
}

}  // namespace folian::devices
