#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/env.h"

namespace folian::admin {

// Rebuilds the four indexes from their tables, reading nothing of the old index files (and
// finishing or clearing a cut-off pack first). Returns one line per index rebuilt. Each index is
// written under a temporary name, made durable, renamed over the old one and its folder made
// durable: a kill or a power cut leaves each index old or rebuilt, and a temporary beside it
// that the next open of its table removes.
std::vector<std::string> reindexCatalogs(const std::filesystem::path& directory,
                                         data::Env& env = data::posixEnv());

}  // namespace folian::admin
