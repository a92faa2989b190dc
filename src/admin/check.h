#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/env.h"
#include "data/error.h"

namespace folian::admin {

// One problem check found: what is wrong (the file and the fact), and what mends it.
struct Problem {
  std::string text;
  data::DataError::Remedy remedy = data::DataError::Remedy::kNone;
  std::filesystem::path file;
};

// Verifies every table and index: headers, every record's flag, index order, one key per
// record, keys equal to their fields, the field each index is keyed on; and temporary files
// that a cut-off pack, rebuild or init left. Returns the problems; empty when all is well.
std::vector<Problem> checkCatalogs(const std::filesystem::path& directory,
                                   data::Env& env = data::posixEnv());
// The texts of `problems`, one a line.
std::vector<std::string> problemLines(const std::vector<Problem>& problems);
// The advice for `problems`: one line for each remedy they need, in the order first needed.
std::vector<std::string> adviceLines(const std::vector<Problem>& problems,
                                     const std::filesystem::path& directory);

}  // namespace folian::admin
