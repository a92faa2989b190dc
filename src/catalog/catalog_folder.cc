/*
 * Picks the folder to work in and words the reason for the choice. chooseCatalogFolder returns at
 * the first source that applies, paired with the rule that reasonFor turns into words. It does not
 * test what it returns: a named folder that does not exist comes back all the same, and
 * folderProblem is the separate check for that.
 */
#include "catalog/catalog_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "catalog/catalog_files.h"

namespace folian::catalog {

namespace fs = std::filesystem;

namespace {

bool isSet(const char* value) {
  return value != nullptr && *value != '\0';
}

fs::path homeFolder(const EnvironmentLookup& lookup) {
  if (const char* home = lookup("HOME"); isSet(home)) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero result with `found` null means the user has no account entry, so both are tested. An
  // entry too long for the buffer fails the call and ends at "/".
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      isSet(found->pw_dir)) {
    // pw_dir points into `buffer`; the returned path copies it before the buffer goes.
    return found->pw_dir;
  }
  return "/";
}

fs::path dataFolder(const EnvironmentLookup& lookup) {
  // A relative XDG_DATA_HOME is not valid and is ignored, as the base directory rules ask.
  if (const char* data = lookup("XDG_DATA_HOME"); isSet(data) && *data == '/') {
    return fs::path(data) / "folian";
  }
  return homeFolder(lookup) / ".local" / "share" / "folian";
}

// `path` made whole from `current`, without "." or ".." steps or a closing "/".
fs::path wholePath(const fs::path& current, const fs::path& path) {
  fs::path whole = (current / path).lexically_normal();
  // From /home/a, "../b/" normalizes to "/home/b/", whose empty file name marks the closing slash,
  // and becomes /home/b. The root has no relative part and stays "/".
  if (whole.filename().empty() && whole.has_relative_path()) whole = whole.parent_path();
  return whole;
}

}  // namespace

std::string folderProblem(const fs::path& folder, data::Env& env) {
  std::error_code error;
  const data::PathKind kind = env.pathKind(folder, error);
  if (error) return "cannot be reached (" + error.message() + ")";
  if (kind == data::PathKind::kNone) return "no such folder";
  if (kind != data::PathKind::kFolder) return "not a folder";
  // The listing is dropped; only its error matters, as a folder can exist and still not be
  // readable.
  env.list(folder, error);
  if (error) return "cannot be read (" + error.message() + ")";
  return "";
}

bool holdsCatalog(const fs::path& folder, data::Env& env) {
  std::error_code error;
  if (env.exists(initJournalPath(folder), error)) return true;
  const std::vector<fs::path> paths = catalogPaths(env, folder);
  return std::any_of(paths.begin(), paths.end(), [&](const fs::path& path) {
    std::error_code ignored;
    return env.exists(path, ignored);
  });
}

CatalogFolder chooseCatalogFolder(const std::optional<fs::path>& option,
                                  const EnvironmentLookup& lookup, const fs::path& current,
                                  data::Env& env) {
  const auto whole = [&](const fs::path& path) { return wholePath(current, path); };
  // An empty option is still an option and gives `current`, while an empty FOLIAN_CATALOG is
  // passed over.
  if (option) return {whole(*option), FolderRule::kOption};
  if (const char* setting = lookup("FOLIAN_CATALOG"); isSet(setting)) {
    return {whole(setting), FolderRule::kSetting};
  }
  if (holdsCatalog(current, env)) return {wholePath(current, "."), FolderRule::kCurrentFolder};
  return {whole(dataFolder(lookup)), FolderRule::kDataFolder};
}

std::string reasonFor(FolderRule rule) {
  switch (rule) {
    case FolderRule::kOption:
      return "it is named by the option -C";
    case FolderRule::kSetting:
      return "it is named by the setting FOLIAN_CATALOG";
    case FolderRule::kCurrentFolder:
      return "it is the current folder, which holds a catalog, and FOLIAN_CATALOG is not set";
    case FolderRule::kDataFolder:
      return "it is the data folder ($XDG_DATA_HOME/folian, else ~/.local/share/folian): "
             "FOLIAN_CATALOG is not set and the current folder holds no catalog";
  }
  return "";
}

}  // namespace folian::catalog
