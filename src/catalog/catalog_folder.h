#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "data/env.h"

namespace folian::catalog {

// Which folder FOLIAN works in when it is started, and why.

// Reads one environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The rule that chose a catalog folder, in the order they are tried.
enum class FolderRule {
  kOption,         // folian -C DIR
  kSetting,        // the setting FOLIAN_CATALOG
  kCurrentFolder,  // the current folder, which holds a catalog
  kDataFolder,     // $XDG_DATA_HOME/folian, or ~/.local/share/folian
};

struct CatalogFolder {
  std::filesystem::path path;  // a whole path
  FolderRule rule = FolderRule::kCurrentFolder;
};

// What keeps `folder` from being used as a catalog folder, as a fact to follow its name: "no
// such folder", "not a folder", "cannot be read (Permission denied)"; empty when it can be used.
std::string folderProblem(const std::filesystem::path& folder, data::Env& env = data::posixEnv());

// Whether `folder` holds a catalog: any of its seven files, or what an unfinished init left.
bool holdsCatalog(const std::filesystem::path& folder, data::Env& env = data::posixEnv());

// The folder to work in: `option` when given; else FOLIAN_CATALOG when it is set and not empty;
// else `current` when it holds a catalog; else $XDG_DATA_HOME/folian when XDG_DATA_HOME is a
// whole path, else $HOME/.local/share/folian (the home folder of the user's account when HOME
// is not set). Relative paths are taken from `current`.
CatalogFolder chooseCatalogFolder(const std::optional<std::filesystem::path>& option,
                                  const EnvironmentLookup& lookup,
                                  const std::filesystem::path& current,
                                  data::Env& env = data::posixEnv());

// Why the folder was chosen, as the end of a sentence: "it is named by FOLIAN_CATALOG".
std::string reasonFor(FolderRule rule);

}  // namespace folian::catalog
