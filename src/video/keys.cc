/*
 * Turns what ncurses reads from the terminal into DOS key codes, driven by one constant table.
 * Building a KeyDecoder walks that table in three passes, which teach ncurses the sequences it
 * does not recognise yet and record DOS codes under ncurses key codes. After that, decode only
 * looks things up: key codes in the recorded map, plain characters through characterKey, which
 * needs neither a decoder nor a terminal. The taught sequences live in the ncurses screen that was
 * current during construction, so a decoder goes with that screen.
 */
#include "video/keys.h"

#include <curses.h>

#include <array>
#include <cstdlib>
#include <string>

#include "video/cp437.h"
#include "video/key_codes.h"

namespace folian::video {
namespace {

using S = KeySource;

// A row fills either curses_code or text, as its source requires, and leaves the other 0 or empty.
// Order matters within a source: the first row to claim a key code or character wins.
constexpr KeyBinding kBindings[] = {
    // What ncurses decodes from the terminal description.
    {S::kCurses, KEY_UP, "", key::kUp},
    {S::kCurses, KEY_DOWN, "", key::kDown},
    {S::kCurses, KEY_LEFT, "", key::kLeft},
    {S::kCurses, KEY_RIGHT, "", key::kRight},
    {S::kCurses, KEY_HOME, "", key::kHome},
    {S::kCurses, KEY_END, "", key::kEnd},
    {S::kCurses, KEY_PPAGE, "", key::kPgUp},
    {S::kCurses, KEY_NPAGE, "", key::kPgDn},
    {S::kCurses, KEY_A1, "", key::kHome},  // keypad corners
    {S::kCurses, KEY_C1, "", key::kEnd},
    {S::kCurses, KEY_A3, "", key::kPgUp},
    {S::kCurses, KEY_C3, "", key::kPgDn},
    {S::kCurses, KEY_ENTER, "", key::kEnter},
    {S::kCurses, KEY_BACKSPACE, "", key::kBackspace},
    {S::kCurses, KEY_DC, "", key::kDel},
    {S::kCurses, KEY_IC, "", key::kIns},
    {S::kCurses, KEY_F(1), "", key::kF1},
    {S::kCurses, KEY_F(2), "", key::kF2},
    {S::kCurses, KEY_F(3), "", key::kF3},
    {S::kCurses, KEY_F(4), "", key::kF4},
    {S::kCurses, KEY_F(5), "", key::kF5},
    {S::kCurses, KEY_F(6), "", key::kF6},
    {S::kCurses, KEY_F(7), "", key::kF7},
    {S::kCurses, KEY_F(8), "", key::kF8},
    {S::kCurses, KEY_F(9), "", key::kF9},
    {S::kCurses, KEY_F(10), "", key::kF10},
    // Extended capabilities: Ctrl-End where the terminal describes it.
    {S::kCapability, 0, "kEND5", key::kCtrlEnd},
    // Sequences terminals send in the other cursor-key mode or without describing them.
    {S::kSequence, 0, "\x1b[A", key::kUp},
    {S::kSequence, 0, "\x1b[B", key::kDown},
    {S::kSequence, 0, "\x1b[C", key::kRight},
    {S::kSequence, 0, "\x1b[D", key::kLeft},
    {S::kSequence, 0, "\x1bOA", key::kUp},
    {S::kSequence, 0, "\x1bOB", key::kDown},
    {S::kSequence, 0, "\x1bOC", key::kRight},
    {S::kSequence, 0, "\x1bOD", key::kLeft},
    {S::kSequence, 0, "\x1b[H", key::kHome},
    {S::kSequence, 0, "\x1b[F", key::kEnd},
    {S::kSequence, 0, "\x1bOH", key::kHome},
    {S::kSequence, 0, "\x1bOF", key::kEnd},
    {S::kSequence, 0, "\x1b[1~", key::kHome},
    {S::kSequence, 0, "\x1b[4~", key::kEnd},
    {S::kSequence, 0, "\x1b[7~", key::kHome},
    {S::kSequence, 0, "\x1b[8~", key::kEnd},
    {S::kSequence, 0, "\x1b[5~", key::kPgUp},
    {S::kSequence, 0, "\x1b[6~", key::kPgDn},
    {S::kSequence, 0, "\x1b[2~", key::kIns},
    {S::kSequence, 0, "\x1b[3~", key::kDel},
    {S::kSequence, 0, "\x1bOM", key::kEnter},
    {S::kSequence, 0, "\x1bOP", key::kF1},
    {S::kSequence, 0, "\x1bOQ", key::kF2},
    {S::kSequence, 0, "\x1bOR", key::kF3},
    {S::kSequence, 0, "\x1bOS", key::kF4},
    {S::kSequence, 0, "\x1b[11~", key::kF1},
    {S::kSequence, 0, "\x1b[12~", key::kF2},
    {S::kSequence, 0, "\x1b[13~", key::kF3},
    {S::kSequence, 0, "\x1b[14~", key::kF4},
    {S::kSequence, 0, "\x1b[15~", key::kF5},
    {S::kSequence, 0, "\x1b[[A", key::kF1},
    {S::kSequence, 0, "\x1b[[B", key::kF2},
    {S::kSequence, 0, "\x1b[[C", key::kF3},
    {S::kSequence, 0, "\x1b[[D", key::kF4},
    {S::kSequence, 0, "\x1b[[E", key::kF5},
    {S::kSequence, 0, "\x1b[17~", key::kF6},
    {S::kSequence, 0, "\x1b[18~", key::kF7},
    {S::kSequence, 0, "\x1b[19~", key::kF8},
    {S::kSequence, 0, "\x1b[20~", key::kF9},
    {S::kSequence, 0, "\x1b[21~", key::kF10},
    {S::kSequence, 0, "\x1b[1;5F", key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[4;5~", key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[8;5~", key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[8^", key::kCtrlEnd},
    // Characters that are keys of their own. Other control characters (Ctrl-W is 23, which
    // serves as Ctrl-End where a terminal cannot send one) are their own code.
    {S::kCharacter, '\r', "", key::kEnter},
    {S::kCharacter, '\n', "", key::kEnter},
    {S::kCharacter, 0x7F, "", key::kBackspace},
    {S::kCharacter, 0x08, "", key::kBackspace},
    {S::kCharacter, '\t', "", key::kTab},
    {S::kCharacter, 0x1B, "", key::kEsc},
    {S::kCharacter, 0x00, "", key::kNone},  // Ctrl-Space, Ctrl-@: no key
};

}  // namespace

std::span<const KeyBinding> keyBindings() {
  return kBindings;
}

int characterKey(char32_t character) {
  // The table goes first because it overrides the plain control codes below: line feed (10)
  // becomes kEnter (13), and DEL (0x7F) becomes kBackspace (8).
  for (const KeyBinding& binding : kBindings) {
    if (binding.source == S::kCharacter &&
        static_cast<char32_t>(binding.curses_code) == character) {
      return binding.dos;
    }
  }
  // These share numbers with DOS keys, so Ctrl-E (5) acts as kUp and Ctrl-X (24) as kDown.
  if (character < 0x20) return static_cast<int>(character);  // Ctrl-letters
  if (character < 0x7F) return static_cast<int>(character);
  // Only characters from 0x80 up get here. For example, é is byte 0x82 and comes back as 0x182,
  // clear of the key codes.
  const auto byte = unicodeToCp437(character);
  if (!byte) return key::kUnholdable;
  return key::typedCharacter(*byte);
}

// The passes run from ncurses' own codes to described capabilities to raw sequences. Since earlier
// entries are kept, the terminal's own description takes precedence over the table's guesses.
KeyDecoder::KeyDecoder() : next_private_code_(KEY_MAX + 1) {
  for (const KeyBinding& binding : kBindings) {
    if (binding.source == S::kCurses)
      dos_of_key_code_.try_emplace(binding.curses_code, binding.dos);
  }
  for (const KeyBinding& binding : kBindings) {
    if (binding.source != S::kCapability) continue;
    const std::string name(binding.text);
    char* value = tigetstr(const_cast<char*>(name.c_str()));
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a
    // string capability; neither may be read as text.
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    bindSequence(value, binding.dos);
  }
  for (const KeyBinding& binding : kBindings) {
    if (binding.source != S::kSequence) continue;
    bindSequence(std::string(binding.text).c_str(), binding.dos);
  }
}

void KeyDecoder::bindSequence(const char* sequence, int dos) {
  const int known = key_defined(sequence);
  // ncurses already decodes this sequence, so its existing code is reused. If that code is KEY_UP,
  // say, the first pass has mapped it and try_emplace changes nothing; an extended code not seen
  // before gets its DOS key here.
  if (known > 0) {
    dos_of_key_code_.try_emplace(known, dos);
    return;
  }
  if (known < 0) return;  // a prefix of, or prefixed by, a sequence already bound: keep that
  const int code = unusedKeyCode();
  // The code is recorded only once ncurses accepts the sequence, so the map gains no entry for a
  // refused one.
  if (define_key(sequence, code) == OK) dos_of_key_code_.emplace(code, dos);
}

int KeyDecoder::unusedKeyCode() {
  // ncurses numbers the extended keys of the description (kDC5 ...) above KEY_MAX itself, so
  // a code is only ours when nothing is bound to it yet.
  for (;; ++next_private_code_) {
    char* bound = keybound(next_private_code_, 0);
    // The increment moves past the code handed out, so it is not offered again even if binding it
    // fails.
    if (bound == nullptr) return next_private_code_++;
    // keybound returns an allocated string that the caller must free.
    std::free(bound);
  }
}

int KeyDecoder::decode(bool is_key_code, int value) const {
  // The flag is needed because the two ranges overlap: 259 is KEY_UP as a key code but the letter
  // ă as a character.
  if (!is_key_code) return characterKey(static_cast<char32_t>(value));
  const auto found = dos_of_key_code_.find(value);
  return found == dos_of_key_code_.end() ? key::kNone : found->second;
}

}  // namespace folian::video
