#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/env.h"

namespace folian::admin {

// Rebuilds the four indexes from their tables, reading nothing of the old index files (and
// finishing or clearing a cut-off pack first). Returns one line per index rebuilt.
std::vector<std::string> reindexCatalogs(const std::filesystem::path& directory,
                                         data::Env& env = data::posixEnv());

}  // namespace folian::admin
