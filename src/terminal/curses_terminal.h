#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/attribute.h"
#include "terminal/keys.h"
#include "video/backend.h"
#include "video/screen.h"

struct screen;  // ncurses' SCREEN

namespace folian::terminal {

// What one read of the terminal gave.
struct TerminalInput {
  // kInvalid: bytes that are no character of the terminal's encoding (a Latin-1 "é" on a UTF-8
  // terminal), dropped; the keys after them are read as typed. The caller sounds the bell.
  enum class Kind { kTimeout, kKey, kResize, kPaste, kInvalid };
  Kind kind = Kind::kTimeout;
  int code = 0;             // kKey: the DOS key code, 0 when the input stands for no key
  bool leave = false;       // kKey: Esc or Ctrl-C, which leave the program where nothing is shown
  video::Paste paste = {};  // kPaste: the pasted text
};

// One terminal in full-screen raw mode through ncurses: raw() so Ctrl-C, Ctrl-S, Ctrl-Z and
// Ctrl-Q are keys, no echo, keypad on, a short Esc delay, and the terminal's bracketed paste
// asked for, so that pasted text comes as one paste and not as keys. Draws the 80x25 cells at its
// top left, places the cursor and reads DOS keys. Input still pending when the terminal is given
// back (suspend, destruction) is discarded, so that nothing typed for us reaches the next reader
// of the terminal. Only one may exist at a time.
class CursesTerminal {
 public:
  // Sets up the terminal of type `term_type` (nullptr: $TERM) writing to `out` and reading
  // from `in`. Throws std::runtime_error naming the terminal when it cannot be set up.
  CursesTerminal(const char* term_type, std::FILE* out, std::FILE* in);
  ~CursesTerminal();
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Waits up to `timeout_ms` (< 0: without limit) for input. A pending key comes back at once.
  // Once a paste has begun it is read to its end, however long that takes, unless nothing more
  // comes for kPasteSilenceMs: then what came is the paste.
  // Throws std::runtime_error when the terminal has hung up.
  TerminalInput read(int timeout_ms);

  bool bigEnough() const;
  // Draws the cells of `screen` that differ from `previous` (every cell when it is null) and
  // then the cursor: hidden when its shape hides it, else at its row and column.
  // REQUIRES: bigEnough().
  void draw(const video::Screen& screen, const video::Screen* previous,
            const video::Cursor& cursor);
  // Blanks the terminal and shows only the message that it is too small and how to leave.
  void drawTooSmall();

  // Leaves full-screen mode (the terminal as it was before), and comes back to it with the
  // next draw, which must then be a full one.
  void suspend();
  void resume();
  // While suspended: writes `text` (code page 437) in the colours of `attr` and ends the line, as
  // plain terminal output where the user's own programs write.
  void printLine(std::string_view text, std::uint8_t attr);

  void bell();

  bool utf8() const { return utf8_; }
  ColourDepth depth() const { return depth_; }
  // The control sequences that leave full-screen mode (attributes off, cursor visible, keypad
  // off, main screen, bracketed paste off), without padding; prepared for restoring from a
  // signal handler.
  const std::string& leaveSequence() const { return leave_sequence_; }

  // How long a paste may pause before its end is taken as lost.
  static constexpr int kPasteSilenceMs = 1000;

 private:
  // The modes, colours and keys of the new screen.
  void setUp();
  void initColours();
  bool inputHungUp() const;
  // After an Esc read as a character: when more input came with it, that input is the rest of
  // something ncurses does not know (Alt with a character or a key, a sequence the terminal
  // description lacks). Reads it away and returns true, so that it is no key at all rather
  // than an Esc that leaves the screen and characters typed after it. A second Esc, or a
  // resize, is left for the next read.
  bool skipRestOfUnknownSequence();
  // The character that the byte `first` begins, reading the rest of it (which comes with it);
  // nothing when the bytes are no character of the terminal's encoding. The byte that showed that
  // the bytes before it are none is left for the next read: it may begin a character itself.
  std::optional<char32_t> readCharacter(int first);
  // The text of a paste whose start was just read, up to its end.
  TerminalInput readPaste();
  // Gives the terminal back: full-screen mode left, bracketed paste off, pending input dropped.
  void giveBack();
  // Writes `sequence` to the terminal at once. ncurses writes its own output through a buffer
  // of its own, which is empty where this is called (before the first draw, after endwin).
  void writeNow(const std::string& sequence);
  void drawCell(int row, int col, const video::Cell& cell);

  std::FILE* out_ = nullptr;
  int input_fd_ = -1;
  ::screen* screen_ = nullptr;
  bool utf8_ = false;
  ColourDepth depth_ = ColourDepth::kMonochrome;
  std::string leave_sequence_;
  std::string paste_on_;
  std::string paste_off_;
  std::unique_ptr<KeyDecoder> keys_;
  // The key codes ncurses reads for the start and the end of a paste; -1 when unbound.
  int paste_start_ = -1;
  int paste_end_ = -1;
};

// The message shown on a terminal smaller than 80x25, and the line below it.
std::string tooSmallMessage(int cols, int rows);
inline constexpr const char* kTooSmallHint = "Enlarge it, or press Esc to leave FOLIAN.";

}  // namespace folian::terminal
