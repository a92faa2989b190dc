#pragma once

#include <filesystem>
#include <string>

#include "data/dbf.h"
#include "data/env.h"

namespace folian::admin {

// How the commands that only read a catalog (check, find) open its tables: the file at `path`
// for reading, under a shared lock, so that it is refused (DataError kLocked) while a program
// holds it to write, as FOLIAN does while the catalog is in use. Throws DataError naming the
// file when it is missing or its header is damaged.
data::DbfFile openTableForReading(data::Env& env, const std::filesystem::path& path);

// What such a command says of the table at `path` (after its name) when a write of a record was
// cut off there and its journal still holds it: the table may hold that write half done until it
// is next opened, which takes it back.
std::string cutOffWrite(const std::filesystem::path& path);

}  // namespace folian::admin
