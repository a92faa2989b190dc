#include "devices/command_shell.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "devices/run_command.h"

extern char** environ;

namespace folian::devices {

namespace {

bool isPosixShell(std::string_view name) {
  constexpr std::array<std::string_view, 5> kShells = {"sh", "dash", "ksh", "mksh", "posh"};
  for (std::string_view shell : kShells) {
    if (name == shell) return true;
  }
  return false;
}

// `text` quoted for the shell.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A function for each way of writing EXIT but "exit" itself, which is the shell's own.
std::string exitFunctions() {
  std::string out;
  for (int mask = 0; mask < 16; ++mask) {
    std::string name = "exit";
    for (int i = 0; i < 4; ++i) {
      if ((mask >> i & 1) != 0) name[static_cast<std::size_t>(i)] -= 'a' - 'A';
    }
    if (name != "exit") out += name + "() { exit \"$@\"; }\n";
  }
  return out;
}

// A file of ours holding `text`, removed when this goes.
class StartupFile {
 public:
  explicit StartupFile(const std::string& text) {
    std::error_code ignored;
    std::string pattern =
        (std::filesystem::temp_directory_path(ignored) / "folian-shell-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    path_ = pattern;
    if (!written) remove();
  }
  ~StartupFile() { remove(); }
  StartupFile(const StartupFile&) = delete;
  StartupFile& operator=(const StartupFile&) = delete;

  // Empty when it could not be made.
  const std::string& path() const { return path_; }

 private:
  void remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }
  std::string path_;
};

// Our environment with ENV set to `value`.
std::vector<std::string> environmentWithEnv(const std::string& value) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "ENV=", 4) != 0) out.emplace_back(*entry);
  }
  out.push_back("ENV=" + value);
  return out;
}

}  // namespace

std::string shellStartup(const std::string& shellName, const char* userEnv) {
  const std::string header = "# FOLIAN's start-up for the shell of F5: EXIT in any case ends it.\n";
  if (shellName == "bash") {
    // What bash reads itself without --rcfile, /etc/bash.bashrc, it still reads first.
    return header + "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n" + exitFunctions();
  }
  if (!isPosixShell(shellName)) return "";
  std::string text = header;
  // Shells started from this one read the user's ENV again, not this file.
  if (userEnv != nullptr) {
    text += "ENV=" + quoted(userEnv) + "; export ENV\n";
    text += "if [ -n \"$ENV\" ] && [ -r \"$ENV\" ]; then . \"$ENV\"; fi\n";
  } else {
    text += "unset ENV\n";
  }
  return text + exitFunctions();
}

int runCommandShell(const std::vector<std::string>& argv) {
  const std::string name = std::filesystem::path(argv.front()).filename().string();
  const std::string startup = shellStartup(name, ::getenv("ENV"));
  if (startup.empty()) return runProgram(argv);
  const StartupFile file(startup);
  // Without a file of ours the shell still runs, only without EXIT.
  if (file.path().empty()) return runProgram(argv);
  if (name == "bash") {
    std::vector<std::string> withRcfile = {argv.front(), "--rcfile", file.path()};
    withRcfile.insert(withRcfile.end(), argv.begin() + 1, argv.end());
    return runProgram(withRcfile);
  }
  return runProgram(argv, environmentWithEnv(file.path()));
}

}  // namespace folian::devices
