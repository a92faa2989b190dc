#pragma once

#include <string>
#include <vector>

namespace folian::video {

// Runs argv[0], looked up on PATH, with argv as its arguments, and waits for it. The child
// starts with every signal at its default action and an empty signal mask, and inherits only
// descriptors 0, 1 and 2. While it runs, this process ignores SIGINT and SIGQUIT, as system()
// does, so a Ctrl-C typed to the child does not end us.
// Returns the child's exit status, 128 + the signal number when a signal ended it, or -1 when
// it could not be started (the child reports the exec failure through a close-on-exec pipe and
// leaves with _exit(127), never returning into our code).
// REQUIRES: !argv.empty().
int runProgram(const std::vector<std::string>& argv);

}  // namespace folian::video
