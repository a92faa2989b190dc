#pragma once

// Runs a program in a pseudo-terminal of 80x25 and keeps what it draws in a libvterm screen, so
// an end-to-end test can read the rows as a user sees them and type keys.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace folian::e2e {

// UTF-8 of one code point.
inline void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

class PtyTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // Starts `argv` (argv[0] a path) in `directory` with TERM=xterm and a UTF-8 locale.
  PtyTerminal(const std::vector<std::string>& argv, const std::filesystem::path& directory)
      : vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);

    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kCols;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) _exit(126);
      ::setenv("TERM", "xterm", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::unsetenv("LC_ALL");
      ::unsetenv("NO_COLOR");
      ::execv(args[0], args.data());
      _exit(127);
    }
  }

  ~PtyTerminal() {
    if (!exitStatus_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(master_);
    vterm_free(vt_);
  }

  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Reads what the program writes until `done` holds or `timeout` passes; true when it held.
  bool waitFor(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      if (!readSome(50)) {
        if (reapIfExited()) return done();
      }
    }
    return true;
  }

  bool waitForText(int row, const std::string& utf8,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitFor([&] { return rowText(row).find(utf8) != std::string::npos; }, timeout);
  }

  void type(const std::string& bytes) {
    // The program may have ended already; a failed write then only means nobody reads.
    [[maybe_unused]] const ssize_t written = ::write(master_, bytes.data(), bytes.size());
  }

  // Waits for the program to end and returns its exit code (-1 after the timeout).
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!reapIfExited()) {
      if (std::chrono::steady_clock::now() >= end) return -1;
      readSome(50);
    }
    while (readSome(0)) {
    }
    return *exitStatus_;
  }
  bool exited() { return reapIfExited(); }

  // A row as UTF-8, blanks for empty cells.
  std::string rowText(int row) const {
    std::string out;
    for (int col = 0; col < kCols; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
      if (cell.chars[0] == 0) {
        out.push_back(' ');
      } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
          appendUtf8(out, cell.chars[i]);
        }
      }
    }
    return out;
  }

  // Everything the program wrote, as bytes.
  const std::string& output() const { return output_; }

 private:
  // True when something was read.
  bool readSome(int timeoutMs) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0 || (fd.revents & POLLIN) == 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(got));
    // Answers to the terminal's queries go back to the program.
    char reply[256];
    while (const std::size_t n = vterm_output_read(vt_, reply, sizeof reply)) type({reply, n});
    return true;
  }

  bool reapIfExited() {
    if (exitStatus_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  std::string output_;
};

}  // namespace folian::e2e
