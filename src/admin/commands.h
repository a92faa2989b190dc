#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "data/env.h"

namespace folian::admin {

// What the command line gives a command besides its folder.
struct CommandOptions {
  bool sample = false;  // init --sample
};

// Runs folian-admin's command `name` (init, check, reindex, repair) on the catalog folder
// `directory`, writing what it did or found to `out`, one line each. A folder the command cannot
// work on (missing, but for init; not a folder; unreadable; holding no catalog, for reindex and
// repair) is said on `err` with its advice, and nothing is done. Returns false when check found
// problems or the folder could not be worked on. Throws DataError when the command fails.
// REQUIRES: `name` is one of the four.
bool runCommand(std::string_view name, const CommandOptions& options, const std::string& directory,
                std::FILE* out, std::FILE* err, data::Env& env = data::posixEnv());

// True when `command` can work on `directory`; else says why on `err`, with its advice: a folder
// that is missing (but for init), not a folder or unreadable, or that holds no catalog (for every
// command but init and check).
bool folderUsable(std::string_view command, const std::string& directory, std::FILE* err,
                  data::Env& env = data::posixEnv());

// `advice` without what it tells of `command`, the command that just reported the problem:
// running it again would only report it again. The advice is a sentence of clauses apart by
// "; "; those naming the command are left out.
std::string adviceAfter(std::string_view command, const std::string& advice);

}  // namespace folian::admin
