#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/clock.h"
#include "video/screen.h"

namespace folian::video {

// A line shown on the user's terminal before an outside program starts there: code page 437 text
// in a DOS attribute.
struct CommandNotice {
  std::string text;
  std::uint8_t attr = 0x07;
};

// Text the user pasted into the terminal, handed over whole: only the entry being edited takes it.
// Each pasted character is the code it has when typed (key::typedCharacter of its code page 437
// byte, key::foreignCharacter of one the page lacks, key::kUnholdable for bytes that are no
// character), a line end (CR LF, CR or LF) is one key::kEnter and a tab key::kTab; other control
// characters are not kept.
struct Paste {
  std::vector<int> characters;
  // More was pasted than kLongestPaste characters: the rest was read and dropped.
  bool cut = false;
};

// The most characters of one paste that are kept: far more than any entry holds.
inline constexpr std::size_t kLongestPaste = 4096;

// What the field editor reads: a key, or a paste.
struct Input {
  int key = 0;                 // the key's DOS code; 0 for a paste
  std::optional<Paste> paste;  // the pasted text, for a paste
};

// Thrown by a backend's key reads when the user asks to leave while no screen can be shown (Esc
// or Ctrl-C on a terminal too small for the screen): the program ends, unwinding as it does from
// the menus, so files close and the terminal is given back.
struct LeaveRequested {};

// Where the console's cells and keys really go: the terminal, or a script in tests. Nothing
// above video/ sees a backend; screens talk to the Console.
class Backend {
 public:
  virtual ~Backend() = default;

  // Makes `screen` and `cursor` what the user sees. Cheap when little has changed.
  virtual void present(const Screen& screen, const Cursor& cursor) = 0;
  // Like present(), but redraws every cell whatever the backend believes is on display: used
  // after another program had the terminal.
  virtual void repaint(const Screen& screen, const Cursor& cursor) { present(screen, cursor); }

  // The next key's DOS code if one is pending. Otherwise waits until a key arrives or the wall
  // clock reaches its next second, whichever is first, and returns the key or 0. Never spins.
  virtual int pollKey() = 0;
  // Blocks until a key arrives and returns its code.
  virtual int waitKey() = 0;
  // Blocks until a key or a paste arrives. pollKey() and waitKey() hand over keys only: a paste
  // that arrives while they wait is dropped, since nothing but an entry takes one.
  virtual Input waitInput() = 0;

  virtual void beep() = 0;
  virtual LocalTime now() = 0;
  // Milliseconds on a clock that only goes forward (from any start): how long passed between two
  // keys. Setting the wall clock does not move it.
  virtual std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // Leaves full-screen mode, runs argv[0] (looked up on PATH) with the terminal restored and no
  // descriptor of ours inherited, waits for it, and comes back. Returns the exit status, or -1
  // when the program could not be started. The caller redraws afterwards.
  // REQUIRES: !argv.empty().
  virtual int runCommand(const std::vector<std::string>& argv) = 0;
  // The same for the command shell, showing `notice` on a line of its own on the terminal, in
  // its colour, once full-screen mode is left and before the shell starts; the terminal teaches
  // the shell the notice's EXIT.
  virtual int runCommand(const std::vector<std::string>& argv, const CommandNotice& notice) = 0;
};

}  // namespace folian::video
