#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

struct VTerm;
struct VTermScreen;

namespace folian::e2e {

// A colour as the terminal emulator holds it.
struct TermColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;                              // kIndexed
  std::uint8_t red = 0, green = 0, blue = 0;  // kRgb
  bool operator==(const TermColour&) const = default;
  static TermColour indexed(int i) { return {Kind::kIndexed, i, 0, 0, 0}; }
  std::string describe() const;
};

// One cell of the emulated screen.
struct TermCell {
  std::string text;  // UTF-8; a blank cell is " "
  TermColour foreground;
  TermColour background;
  bool bold = false;
  bool reverse = false;
};

// How to start the program under test.
struct PtyOptions {
  std::string term = "xterm-256color";
  int rows = 25;
  int cols = 80;
  std::filesystem::path directory;  // empty: the current one
  // Set (or, with an empty value, removed) on top of the inherited environment, after TERM,
  // LANG=C.UTF-8 and LC_ALL=C.UTF-8; ESCDELAY and NO_COLOR are removed unless given here.
  std::map<std::string, std::string> environment;
  // libvterm 0.1.4 leaves its cursor one cell too far after a repeat (REP, CSI n b), which
  // ncurses uses for runs of one character where the description offers `rep`. When true the
  // program gets the same description without `rep`, compiled into a private TERMINFO.
  bool without_repeat = true;
};

// A program running on a pseudo-terminal whose output feeds a terminal emulator (libvterm),
// so a test sees the screen as a user would, types keys and waits for what appears.
class PtyTerminal {
 public:
  // Runs the executable `argv[0]` with `argv`.
  PtyTerminal(const std::vector<std::string>& argv, const PtyOptions& options = {});
  // Runs `body` in a child process on the pseudo-terminal; its result is the exit status.
  PtyTerminal(const std::function<int()>& body, const PtyOptions& options = {});
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  pid_t pid() const { return pid_; }

  // Types bytes as the keyboard would send them.
  void send(std::string_view bytes);
  // Pastes `text` as the terminal does: bracketed by the paste sequences while the program has
  // asked for them, else as if typed.
  void paste(std::string_view text);
  // Whether the program has asked for bracketed pastes (and not turned them off again).
  bool pasteBracketed();
  // Reads what the program wrote during `duration` (or until nothing more is pending).
  void pump(std::chrono::milliseconds duration);

  // Waits until `text` stands at row, col; fails with a dump of the screen otherwise.
  ::testing::AssertionResult waitForText(
      int row, int col, std::string_view text,
      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `predicate` holds for the screen; fails with `what` and a dump otherwise.
  ::testing::AssertionResult waitFor(const std::function<bool()>& predicate, std::string_view what,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // `length` cells of a row from `col`, as UTF-8.
  std::string text(int row, int col, int length) const;
  std::string rowText(int row) const;
  TermCell cell(int row, int col) const;
  bool cursorVisible() const { return cursor_visible_; }
  bool alternateScreen() const { return alternate_screen_; }
  // How many times the terminal has rung its bell (a BEL it received outside a sequence).
  int bells() const { return bells_; }
  int cursorRow() const;
  int cursorCol() const;
  // Every row of the screen, one per line.
  std::string dump() const;

  // Changes the size of the terminal; the program gets SIGWINCH.
  void resize(int rows, int cols);
  void signal(int sig);
  // Closes the terminal's master side, as when a terminal window is closed. Nothing can be
  // typed or read afterwards.
  void hangUp();

  // The exit status (128 + the signal when a signal ended it), reading the program's output
  // until it ends; nullopt when it has not ended within `timeout`.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True once the program has ended (reads its pending output first).
  bool exited() { return waitExit(std::chrono::milliseconds(0)).has_value(); }

  // User and system CPU time the program has used so far, from /proc/PID/stat.
  std::chrono::milliseconds cpuTime() const;
  // The same to the nanosecond, from /proc/PID/schedstat (the time it ran on a CPU).
  std::chrono::nanoseconds scheduledTime() const;

 private:
  void start(const std::function<void()>& in_child, const PtyOptions& options);
  bool readOutput(int timeout_ms);
  friend struct PtyCallbacks;

  std::filesystem::path terminfo_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 25;
  int cols_ = 80;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  int bells_ = 0;
  // While set, what the emulator would answer the program is kept here instead.
  std::string* answer_kept_ = nullptr;
};

}  // namespace folian::e2e
