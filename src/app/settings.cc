#include "app/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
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

// FOLIAN's manual page: installed beside the program (PREFIX/share/man/man1 for PREFIX/bin,
// wherever the package or `cmake --install` put it), else where the build would install it,
// else in the source tree the program was built from.
std::filesystem::path manualPage() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path beside =
      program.parent_path().parent_path() / "share" / "man" / "man1" / "folian.1.gz";
  for (const std::filesystem::path& page :
       {beside, std::filesystem::path(FOLIAN_INSTALLED_MANUAL)}) {
    if (!error && std::filesystem::is_regular_file(page, error)) return page;
    error.clear();
  }
  return FOLIAN_SOURCE_MANUAL;
}

std::vector<std::string> manualCommand(const EnvironmentLookup& lookup) {
  const char* custom = lookup("FOLIAN_MANUAL");
  if (custom != nullptr && *custom != '\0') return {kSystemShell, "-c", custom};
  return {findOnPath("man", lookup("PATH")), "-l", manualPage().string()};
}

std::vector<std::string> shellCommand(const EnvironmentLookup& lookup) {
  const char* shell = lookup("SHELL");
  // The value is taken as one path without arguments: "/bin/bash -l" names no file and falls back
  // to /bin/sh.
  if (shell != nullptr && *shell == '/' && isExecutableFile(shell)) return {shell};
  return {kSystemShell};
}

bool isSet(const char* value) {
  return value != nullptr && *value != '\0';
}

// FOLIAN_PRINTER_FORMAT, in any case; `fallback` when it is not set.
devices::PrintFormat printerFormat(const EnvironmentLookup& lookup, devices::PrintFormat fallback) {
  const char* setting = lookup("FOLIAN_PRINTER_FORMAT");
  if (!isSet(setting)) return fallback;
  std::string value = setting;
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (value == "escp") return devices::PrintFormat::kEscp;
  if (value == "text") return devices::PrintFormat::kText;
  throw std::invalid_argument("the setting FOLIAN_PRINTER_FORMAT is \"" + std::string(setting) +
                              "\"; it can be escp or text");
}

void choosePrinter(const EnvironmentLookup& lookup, ui::Settings& settings) {
  using devices::PrintFormat;
  if (const char* custom = lookup("FOLIAN_PRINTER"); isSet(custom)) {
    settings.printerCommand = {kSystemShell, "-c", custom};
    settings.printerFormat = printerFormat(lookup, PrintFormat::kEscp);
    return;
  }
  const std::string lp = findOnPath("lp", lookup("PATH"));
  if (lp.front() != '/') {
    // The listing goes into FOLIAN.PRN, which always holds the printer's own bytes; the setting
    // is still read, so that a wrong one is told of.
    settings.printerFormat = printerFormat(lookup, PrintFormat::kEscp);
    return;
  }
  settings.printerFormat = printerFormat(lookup, PrintFormat::kText);
  if (settings.printerFormat == PrintFormat::kEscp) {
    // Raw, so the spooler passes the printer's own control codes through untouched.
    settings.printerCommand = {lp, "-o", "raw"};
  } else {
    // The spooler's text filter lays the pages out at 10 characters an inch and 6 lines an inch
    // unless told otherwise: the 80 columns of a line would not fit across A4, nor would the
    // 60 lines of a page and the line feed after the last fit down Letter. 12 and 7 fit both.
    settings.printerCommand = {lp, "-o", "cpi=12", "-o", "lpi=7"};
  }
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
  choosePrinter(lookup, settings);
  return settings;
}

ui::Settings settingsFromEnvironment() {
  return settingsFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace folian::app
