#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace folian::devices {

// Runs argv[0], looked up on PATH, with argv as its arguments, and waits for it. The child
// starts with every signal at its default action and an empty signal mask, and inherits only
// descriptors 0, 1 and 2. While it runs, this process ignores SIGINT and SIGQUIT, as system()
// does, so a Ctrl-C sent to both does not end us.
// When standard input is a terminal whose foreground process group is ours, the child runs in a
// process group of its own in the terminal's foreground, so that Ctrl-C and Ctrl-Z typed there
// reach it and not us, and the terminal is ours again once it has ended. When it is stopped
// (Ctrl-Z), we stop too, so that the shell that started us with job control has the terminal as
// for any stopped job; continued in the foreground (fg), we give the child the terminal and
// continue it, drawing nothing. Where no such shell started us, nothing could continue us: the
// child is continued at once.
// Returns the child's exit status, 128 + the signal number when a signal ended it, or -1 when
// it could not be started (the child reports the exec failure through a close-on-exec pipe and
// leaves with _exit(127), never returning into our code).
// REQUIRES: !argv.empty().
int runProgram(const std::vector<std::string>& argv);
// The same with `environment` ("NAME=value" each) in place of ours.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

// How a program run with runProgramOnInput() ended.
struct ProgramResult {
  int status = -1;             // as runProgram() returns it
  std::string firstErrorLine;  // the first line it wrote to its standard error, if any
};

// Runs argv[0] as runProgram() does, but away from the terminal: its standard input reads the
// file open on `input` from where that stands, its standard output is discarded, and what it
// writes to its standard error is kept aside, of which the first line is returned. Nothing it
// does reaches the terminal's screen.
// REQUIRES: !argv.empty().
ProgramResult runProgramOnInput(const std::vector<std::string>& argv, int input);

// A program started as runProgramOnInput() starts it, in a process group of its own, so that it
// can be waited for a while at a time and ended together with every program it started.
class RunningProgram {
 public:
  // REQUIRES: !argv.empty(). A program that cannot start has ended at once with status -1.
  RunningProgram(const std::vector<std::string>& argv, int input);
  // Ends the program as stop() does when it is still running.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Waits up to `timeout` for the program to end; true once it has.
  bool waitFor(std::chrono::milliseconds timeout);
  // Ends the program and everything still in its process group: SIGTERM first, and SIGKILL
  // for whatever is still there after `grace`. Waits for them to be gone.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
  // How it ended. REQUIRES: it has ended.
  ProgramResult result() const;

 private:
  pid_t child_ = -1;  // also its process group; -1 once it has ended or never started
  int pidfd_ = -1;    // readable once the child has ended (-1 where the system has none)
  int errors_ = -1;   // what it writes to its standard error
  int status_ = -1;
};

}  // namespace folian::devices
