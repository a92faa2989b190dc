#include "terminal/terminal.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "devices/command_shell.h"
#include "devices/run_command.h"
#include "terminal/curses_terminal.h"
#include "terminal/idle.h"
#include "terminal/signal_restore.h"

namespace folian::terminal {
namespace {

termios terminalModes(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) {
    throw std::runtime_error("cannot read the terminal modes of standard input");
  }
  return modes;
}

// The terminal as a Backend. Keys typed while the terminal is smaller than 80x25 are
// discarded, since the user cannot see what they would act on, except Esc and Ctrl-C, which
// leave the program (LeaveRequested).
class TerminalBackend final : public video::Backend {
 public:
  TerminalBackend()
      : saved_modes_(terminalModes(STDIN_FILENO)),
        terminal_(nullptr, stdout, stdin),
        signal_restore_(STDIN_FILENO, saved_modes_, terminal_.leaveSequence()) {
    if (!terminal_.bigEnough()) terminal_.drawTooSmall();
  }

  void present(const video::Screen& screen, const video::Cursor& cursor) override {
    const bool full = !shown_.has_value() || full_redraw_;
    shown_ = screen;
    cursor_ = cursor;
    if (!terminal_.bigEnough()) return;
    terminal_.draw(screen, full ? nullptr : &previous_, cursor);
    previous_ = screen;
    full_redraw_ = false;
  }

  int pollKey() override {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    deadline.tv_nsec = 0;
    for (;;) {
      const int wait_ms = millisecondsUntil(deadline);
      if (wait_ms <= 0) return 0;
      TerminalInput input = terminal_.read(wait_ms);
      if (input.kind == TerminalInput::Kind::kTimeout) return 0;
      const std::optional<video::Input> got = accept(std::move(input));
      if (got && !got->paste) return got->key;
    }
  }

  int waitKey() override {
    for (;;) {
      const video::Input input = waitInput();
      if (!input.paste) return input.key;
    }
  }

  video::Input waitInput() override {
    for (;;) {
      // Never block for good: a resize signalled just before the read starts is only seen by
      // the next read, so the wait wakes once a second to take it (the clock loops do anyway).
      TerminalInput input = terminal_.read(1000);
      if (input.kind == TerminalInput::Kind::kTimeout) continue;
      if (std::optional<video::Input> got = accept(std::move(input))) return std::move(*got);
    }
  }

  void beep() override { terminal_.bell(); }

  video::LocalTime now() override {
    // The same clock as the idle wait: time() reads a coarser one that can still show the
    // last second just after the wait ends at the next, and the clock would skip a second.
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const std::time_t seconds = wall.tv_sec;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    video::LocalTime time;
    time.date = data::Date{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.weekday = parts.tm_wday;
    return time;
  }

  int runCommand(const std::vector<std::string>& argv) override {
    return runCommand(argv, video::CommandNotice{});
  }

  int runCommand(const std::vector<std::string>& argv,
                 const video::CommandNotice& notice) override {
    terminal_.suspend();
    if (!notice.text.empty()) terminal_.printLine(notice.text, notice.attr);
    std::fflush(stdout);
    // Only the command shell comes with a notice: it is run as one, taking EXIT as exit.
    const int status =
        notice.text.empty() ? devices::runProgram(argv) : devices::runCommandShell(argv);
    terminal_.resume();
    redraw();
    return status;
  }

 private:
  // Milliseconds from now until `deadline`, rounded up.
  static int millisecondsUntil(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nanos =
        (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1'000'000'000LL +
        (deadline.tv_nsec - now.tv_nsec);
    if (nanos <= 0) return 0;
    // Never wait past the next whole second, even when the clock was set back meanwhile.
    const long long wait = (nanos + 999'999) / 1'000'000;
    const int to_next = millisecondsToNextSecond(now);
    return static_cast<int>(wait < to_next ? wait : to_next);
  }

  // The key or paste of one input, or nothing (a resize, bytes that are no character, input
  // with no DOS key, or input while the terminal is too small).
  std::optional<video::Input> accept(TerminalInput input) {
    if (input.kind == TerminalInput::Kind::kResize) {
      redraw();
      return std::nullopt;
    }
    if (input.kind == TerminalInput::Kind::kInvalid) {
      terminal_.bell();
      return std::nullopt;
    }
    if (!terminal_.bigEnough()) {
      if (input.leave) throw video::LeaveRequested{};
      return std::nullopt;
    }
    if (input.kind == TerminalInput::Kind::kPaste) {
      return video::Input{0, std::move(input.paste)};
    }
    if (input.code == 0) return std::nullopt;
    return video::Input{input.code, std::nullopt};
  }

  // Draws the whole screen again, or the too-small message.
  void redraw() {
    full_redraw_ = true;
    if (!terminal_.bigEnough()) {
      terminal_.drawTooSmall();
      return;
    }
    if (shown_) {
      present(*shown_, cursor_);
    } else {
      present(video::Screen{}, video::Cursor{0, 0, 0x2000});
    }
  }

  termios saved_modes_;
  CursesTerminal terminal_;
  SignalRestore signal_restore_;
  std::optional<video::Screen> shown_;
  video::Screen previous_;
  video::Cursor cursor_;
  bool full_redraw_ = true;
};

}  // namespace

std::unique_ptr<video::Backend> openTerminal() {
  if (isatty(STDIN_FILENO) == 0) throw std::runtime_error("standard input is not a terminal");
  if (isatty(STDOUT_FILENO) == 0) throw std::runtime_error("standard output is not a terminal");
  std::setlocale(LC_CTYPE, "");
  return std::make_unique<TerminalBackend>();
}

}  // namespace folian::terminal
