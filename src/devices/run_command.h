#pragma once

#include <string>
#include <vector>

namespace folian::devices {

// Runs argv[0], looked up on PATH, with argv as its arguments, and waits for it. The child
// starts with every signal at its default action and an empty signal mask, and inherits only
// descriptors 0, 1 and 2. While it runs, this process ignores SIGINT and SIGQUIT, as system()
// does, so a Ctrl-C typed to the child does not end us.
// Returns the child's exit status, 128 + the signal number when a signal ended it, or -1 when
// it could not be started (the child reports the exec failure through a close-on-exec pipe and
// leaves with _exit(127), never returning into our code).
// REQUIRES: !argv.empty().
int runProgram(const std::vector<std::string>& argv);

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

}  // namespace folian::devices
