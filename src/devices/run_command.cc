#include "devices/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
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

// Descriptors a child gets as its standard input, output and error; -1 keeps ours.
struct Redirection {
  int in = -1;
  int out = -1;
  int err = -1;
};

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char* const* args, int report_fd, const Redirection& redirect) {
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

int runRedirected(const std::vector<std::string>& argv, const Redirection& redirect) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  InterruptsIgnored ignored;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) execChild(args.data(), report[1], redirect);
  close(report[1]);

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) return -1;
  if (waited != child) return -1;
  return statusOf(wait_status);
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  return runRedirected(argv, {});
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
  result.status = runRedirected(argv, {input, discard, errors});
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
