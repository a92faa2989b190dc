#include "devices/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Descriptors a child gets as its standard input, output and error; -1 keeps ours.
struct Redirection {
  int in = -1;
  int out = -1;
  int err = -1;
  bool ownGroup = false;               // the child leads a process group of its own
  char* const* environment = nullptr;  // the child's environment; nullptr: ours
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char* const* args, int report_fd, const Redirection& redirect) {
  if (redirect.ownGroup) setpgid(0, 0);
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
  // Both sides set the group, so that it stands whichever runs first.
  if (redirect.ownGroup) setpgid(child, child);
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

int runRedirected(const std::vector<std::string>& argv, const Redirection& redirect) {
  InterruptsIgnored ignored;
  const Started started = startChild(argv, redirect);
  if (started.child < 0) return -1;
  bool ended = false;
  const int status = reap(started.child, 0, &ended);
  return started.exec_failed ? -1 : status;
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
  return runRedirected(argv, {});
}

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<char*> entries;
  entries.reserve(environment.size() + 1);
  for (const std::string& entry : environment) entries.push_back(const_cast<char*>(entry.c_str()));
  entries.push_back(nullptr);
  Redirection redirect;
  redirect.environment = entries.data();
  return runRedirected(argv, redirect);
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
