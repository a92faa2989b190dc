/*
 * Turns environment variables into the argument vectors of the outside programs, program first. A
 * command line given by the user goes to the shell as one string; otherwise the program is looked
 * for with findOnPath. The builders read variables only through `lookup`, so just the overload
 * without arguments touches the process environment.
 */
#include "app/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace folian::app {
namespace {

constexpr const char* kSystemShell = "/bin/sh";

// The file type is tested too because a directory also passes X_OK. With the error_code a path
// that is missing or cannot be examined gives false instead of an exception.
bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> manualCommand(const EnvironmentLookup& lookup) {
  const char* custom = lookup("FOLIAN_MANUAL");
  // A variable set to an empty string counts as not set.
  if (custom != nullptr && *custom != '\0') return {kSystemShell, "-c", custom};
  std::error_code error;
  const std::filesystem::path installed = FOLIAN_INSTALLED_MANUAL;
  const std::filesystem::path page =
      std::filesystem::is_regular_file(installed, error) ? installed : FOLIAN_SOURCE_MANUAL;
  // "-l" makes man read the given file instead of searching for a page of that name.
  return {findOnPath("man", lookup("PATH")), "-l", page.string()};
}

std::vector<std::string> shellCommand(const EnvironmentLookup& lookup) {
  const char* shell = lookup("SHELL");
  // The value is taken as one path without arguments: "/bin/bash -l" names no file and falls back
  // to /bin/sh.
  if (shell != nullptr && *shell == '/' && isExecutableFile(shell)) return {shell};
  return {kSystemShell};
}

std::vector<std::string> printerCommand(const EnvironmentLookup& lookup) {
  const char* custom = lookup("FOLIAN_PRINTER");
  if (custom != nullptr && *custom != '\0') return {kSystemShell, "-c", custom};
  // Raw, so the spooler passes the printer's own control codes through untouched.
  const std::string lp = findOnPath("lp", lookup("PATH"));
  // findOnPath returns either an absolute path or the bare name, so a leading slash means lp was
  // found.
  if (lp.front() == '/') return {lp, "-o", "raw"};
  return {};
}

}  // namespace

std::string findOnPath(const std::string& name, const char* path) {
  if (path == nullptr) return name;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty entry in PATH stands for the current directory. In "/usr/bin::bin:/bin" only the
    // first and last folders are searched.
    if (folder.empty() || folder.front() != '/') continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (isExecutableFile(candidate)) return candidate.string();
  }
  return name;
}

ui::Settings settingsFromEnvironment(const EnvironmentLookup& lookup) {
  ui::Settings settings;
  settings.manualCommand = manualCommand(lookup);
  settings.shellCommand = shellCommand(lookup);
  settings.printerCommand = printerCommand(lookup);
  return settings;
}

ui::Settings settingsFromEnvironment() {
  return settingsFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace folian::app
