/*
 * Runs a program by fork and exec and folds the outcome into one int. The child first undoes
 * inherited signal settings and descriptors, then execs. The parent blocks on a pipe until the
 * exec succeeds or fails, then reaps the child: a whole errno value in the pipe means the exec
 * failed, end of file means no failure was reported.
 */
#include "video/run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>

namespace folian::video {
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

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(char* const* args, int report_fd) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  // Ignored signals stay ignored across exec, so the parent's SIGINT and SIGQUIT settings must be
  // undone here. The calls for SIGKILL and SIGSTOP fail without effect.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &fallback, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Everything above 2 but the report pipe, which closes itself on a successful exec.
  if (report_fd > 3) close_range(3, static_cast<unsigned>(report_fd - 1), 0);
  // With report_fd 5 the two calls close 3 to 4 and 6 upwards.
  close_range(static_cast<unsigned>(report_fd + 1), UINT_MAX, 0);
  execvp(args[0], args);
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report_fd, &error, sizeof error);
  _exit(127);
}

int statusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // A child ended by SIGINT (2) gives 130.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  // Set before the fork, so a Ctrl-C cannot end the parent once the child exists; the destructor
  // restores the old actions on every return below.
  InterruptsIgnored ignored;
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) execChild(args.data(), report[1]);
  // While the parent held this write end, the read below would never see end of file.
  close(report[1]);

  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  // Waits even after a failed exec, so that no zombie is left.
  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) return -1;
  if (waited != child) return -1;
  return statusOf(wait_status);
}

}  // namespace folian::video
