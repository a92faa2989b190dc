#pragma once

#include <filesystem>
#include <memory>

#include "data/env.h"
#include "data/file.h"

namespace folian::admin {

// Locks the existing file at `path` for writing, as FOLIAN does while it holds the catalog, and
// returns it; null when there is no such file. Throws DataError (kLocked while another program
// has it open).
std::unique_ptr<data::File> lockForWriting(data::Env& env, const std::filesystem::path& path);

}  // namespace folian::admin
