#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/session.h"

namespace folian::app {

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The outside programs, from the environment:
//   - the manual viewer (F2): FOLIAN_MANUAL, a command line run through /bin/sh; without it,
//     "man -l" on the installed manual page, or else on the one in the source tree;
//   - the command shell (F5): SHELL when it names an executable file by an absolute path,
//     else /bin/sh;
//   - the printer command: FOLIAN_PRINTER, a command line run through /bin/sh; without it,
//     lp when it is on PATH, else none (listings go into the file FOLIAN.PRN);
//   - what the printer command reads: FOLIAN_PRINTER_FORMAT, escp or text in any case; without
//     it, text for lp (which then prints with its text filter) and escp for FOLIAN_PRINTER
//     (and for lp -o raw when escp is asked for). Throws std::invalid_argument naming the
//     setting when it holds anything else.
// Programs named without a path are looked up in the absolute folders of PATH only, so the
// catalog folder is never searched.
ui::Settings settingsFromEnvironment(const EnvironmentLookup& lookup);
// The same, from the process environment.
ui::Settings settingsFromEnvironment();

// The first executable file `name` in the absolute folders of `path` (a PATH value); `name`
// itself when none has it.
std::string findOnPath(const std::string& name, const char* path);

}  // namespace folian::app
