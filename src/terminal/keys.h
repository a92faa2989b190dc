#pragma once

#include <string_view>
#include <unordered_map>

namespace folian::terminal {

// Where a key of the table comes from.
enum class KeySource {
  kCurses,      // an ncurses key code (KEY_UP ...)
  kCapability,  // a terminfo key capability, extended ones included (kEND5)
  kSequence,    // a raw escape sequence some terminals send without describing it
  kCharacter,   // one character as read (a control byte or DEL)
};

// One row of the key table: terminal input and the DOS key code it stands for.
struct KeyBinding {
  KeySource source;
  int curses_code;        // kCurses: the key code; kCharacter: the character
  std::string_view text;  // kCapability: its name; kSequence: its bytes
  int dos;
};

// The DOS code of a character read from the terminal (not a key code): the table's control
// characters, printable ASCII as itself, Ctrl-letters as their control code, any other character
// as key::typedCharacter of its code page 437 byte, a character that code page 437 lacks as
// key::foreignCharacter of it, and a C1 control, which is no character at all, as
// key::kUnholdable.
int characterKey(char32_t character);

// Turns what ncurses reads into DOS key codes, with the sequences of the current terminal.
class KeyDecoder {
 public:
  // Looks up the table's capabilities in the current terminal's description and teaches
  // ncurses every capability string and raw sequence that it does not decode yet.
  // REQUIRES: an ncurses screen is current and keypad mode is on.
  KeyDecoder();

  // The DOS code of one read: a key code when `is_key_code`, else a character. 0 when the
  // input stands for no DOS key.
  int decode(bool is_key_code, int value) const;

  // The key code ncurses reads for `sequence`: the one it has already, or one of its own bound to
  // it now. -1 when it cannot be bound (a prefix of, or prefixed by, a sequence already bound).
  int keyCodeFor(const char* sequence);

 private:
  void bindSequence(const char* sequence, int dos);
  int unusedKeyCode();

  std::unordered_map<int, int> dos_of_key_code_;
  int next_private_code_;
};

}  // namespace folian::terminal
