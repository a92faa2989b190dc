#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "data/env.h"

namespace folian::admin {

// What the command line gives a command besides its folder.
struct CommandOptions {
  bool sample = false;  // init --sample
};

// Runs folian-admin's command `name` (init, check, reindex, repair) on the catalog folder
// `directory`, writing what it did or found to `out`, one line each. Returns false when check
// found problems. Throws DataError when the command fails. REQUIRES: `name` is a command.
bool runCommand(std::string_view name, const CommandOptions& options,
                const std::filesystem::path& directory, std::FILE* out,
                data::Env& env = data::posixEnv());

}  // namespace folian::admin
