#include "data/env.h"

#include "data/ascii.h"
#include "data/error.h"

namespace folian::data {

bool fileExists(Env& env, const std::filesystem::path& path) {
  std::error_code error;
  const bool found = env.exists(path, error);
  if (error) {
    throw DataError(DataError::Kind::kIOError, path,
                    "cannot look for the file: " + error.message());
  }
  return found;
}

void removeQuietly(Env& env, const std::filesystem::path& path) {
  std::error_code ignored;
  env.remove(path, ignored);
}

std::filesystem::path findFile(Env& env, const std::filesystem::path& folder, std::string_view name,
                               std::string_view extension) {
  const std::string wanted = upperAscii(name) + upperAscii(extension);
  std::filesystem::path exact = folder / wanted;
  // A folder that cannot be read leaves the upper-case name, which the open that follows
  // reports on.
  std::error_code error;
  if (env.exists(exact, error)) return exact;
  for (const std::string& entry : env.list(folder, error)) {
    if (upperAscii(entry) == wanted) return folder / entry;
  }
  return exact;
}

}  // namespace folian::data
