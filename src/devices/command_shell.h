#pragma once

#include <string>
#include <vector>

namespace folian::devices {

// Runs the interactive command shell `argv` (the F5 shell) as runProgram() does. Its notice asks
// the user to enter EXIT to come back, so bash and the POSIX shells (sh, dash, ksh, mksh, posh)
// are taught to take EXIT, in any case, as exit: their usual start-up files are still read,
// through a start-up file of ours that reads them first and then defines EXIT, Exit, eXIT, ...
// as functions that exit. bash gets it with --rcfile, in place of ~/.bashrc, which it reads;
// the POSIX shells through ENV, which reads the user's own ENV file. The user's files are never
// written; ours is removed when the shell ends. Other shells run as they are.
// REQUIRES: !argv.empty().
int runCommandShell(const std::vector<std::string>& argv);

// Our start-up file for the shell named `shellName` ("bash", "sh", ...): what it reads before
// the user's first command. Empty for a shell that is not taught EXIT. `userEnv` is the ENV
// the POSIX shells would have read, nullptr when it was not set.
std::string shellStartup(const std::string& shellName, const char* userEnv);

}  // namespace folian::devices
