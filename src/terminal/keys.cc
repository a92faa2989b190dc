/*
 * Translates terminal input into DOS key codes through one table of bindings. Constructing a
 * decoder walks the table in passes: codes ncurses decodes by itself are mapped first, then
 * strings from the terminal description, then raw escape sequences, each string under the key code
 * ncurses reports for it. After that a key code needs only a map lookup, while a plain character
 * bypasses the map and is matched against the character rows, then by range. The sequence bindings
 * live in the ncurses screen current at construction, not in the decoder.
 */
#include "terminal/keys.h"

#include <curses.h>

#include <array>
#include <cstdlib>
#include <string>

#include "text/cp437.h"
#include "video/key_codes.h"

namespace folian::terminal {
namespace {

using S = KeySource;

// Among rows of one source the earlier wins: characterKey stops at its first match, and the map
// keeps the first meaning given to a code.
constexpr KeyBinding kBindings[] = {
    // What ncurses decodes from the terminal description.
    {S::kCurses, KEY_UP, "", video::key::kUp},
    {S::kCurses, KEY_DOWN, "", video::key::kDown},
    {S::kCurses, KEY_LEFT, "", video::key::kLeft},
    {S::kCurses, KEY_RIGHT, "", video::key::kRight},
    {S::kCurses, KEY_HOME, "", video::key::kHome},
    {S::kCurses, KEY_END, "", video::key::kEnd},
    {S::kCurses, KEY_PPAGE, "", video::key::kPgUp},
    {S::kCurses, KEY_NPAGE, "", video::key::kPgDn},
    {S::kCurses, KEY_A1, "", video::key::kHome},  // keypad corners
    {S::kCurses, KEY_C1, "", video::key::kEnd},
    {S::kCurses, KEY_A3, "", video::key::kPgUp},
    {S::kCurses, KEY_C3, "", video::key::kPgDn},
    {S::kCurses, KEY_ENTER, "", video::key::kEnter},
    {S::kCurses, KEY_BACKSPACE, "", video::key::kBackspace},
    {S::kCurses, KEY_DC, "", video::key::kDel},
    {S::kCurses, KEY_IC, "", video::key::kIns},
    {S::kCurses, KEY_F(1), "", video::key::kF1},
    {S::kCurses, KEY_F(2), "", video::key::kF2},
    {S::kCurses, KEY_F(3), "", video::key::kF3},
    {S::kCurses, KEY_F(4), "", video::key::kF4},
    {S::kCurses, KEY_F(5), "", video::key::kF5},
    {S::kCurses, KEY_F(6), "", video::key::kF6},
    {S::kCurses, KEY_F(7), "", video::key::kF7},
    {S::kCurses, KEY_F(8), "", video::key::kF8},
    {S::kCurses, KEY_F(9), "", video::key::kF9},
    {S::kCurses, KEY_F(10), "", video::key::kF10},
    // Extended capabilities: Ctrl-End where the terminal describes it.
    {S::kCapability, 0, "kEND5", video::key::kCtrlEnd},
    // Sequences terminals send in the other cursor-key mode or without describing them.
    {S::kSequence, 0, "\x1b[A", video::key::kUp},
    {S::kSequence, 0, "\x1b[B", video::key::kDown},
    {S::kSequence, 0, "\x1b[C", video::key::kRight},
    {S::kSequence, 0, "\x1b[D", video::key::kLeft},
    {S::kSequence, 0, "\x1bOA", video::key::kUp},
    {S::kSequence, 0, "\x1bOB", video::key::kDown},
    {S::kSequence, 0, "\x1bOC", video::key::kRight},
    {S::kSequence, 0, "\x1bOD", video::key::kLeft},
    {S::kSequence, 0, "\x1b[H", video::key::kHome},
    {S::kSequence, 0, "\x1b[F", video::key::kEnd},
    {S::kSequence, 0, "\x1bOH", video::key::kHome},
    {S::kSequence, 0, "\x1bOF", video::key::kEnd},
    {S::kSequence, 0, "\x1b[1~", video::key::kHome},
    {S::kSequence, 0, "\x1b[4~", video::key::kEnd},
    {S::kSequence, 0, "\x1b[7~", video::key::kHome},
    {S::kSequence, 0, "\x1b[8~", video::key::kEnd},
    {S::kSequence, 0, "\x1b[5~", video::key::kPgUp},
    {S::kSequence, 0, "\x1b[6~", video::key::kPgDn},
    {S::kSequence, 0, "\x1b[2~", video::key::kIns},
    {S::kSequence, 0, "\x1b[3~", video::key::kDel},
    {S::kSequence, 0, "\x1bOM", video::key::kEnter},
    {S::kSequence, 0, "\x1bOP", video::key::kF1},
    {S::kSequence, 0, "\x1bOQ", video::key::kF2},
    {S::kSequence, 0, "\x1bOR", video::key::kF3},
    {S::kSequence, 0, "\x1bOS", video::key::kF4},
    {S::kSequence, 0, "\x1b[11~", video::key::kF1},
    {S::kSequence, 0, "\x1b[12~", video::key::kF2},
    {S::kSequence, 0, "\x1b[13~", video::key::kF3},
    {S::kSequence, 0, "\x1b[14~", video::key::kF4},
    {S::kSequence, 0, "\x1b[15~", video::key::kF5},
    {S::kSequence, 0, "\x1b[[A", video::key::kF1},
    {S::kSequence, 0, "\x1b[[B", video::key::kF2},
    {S::kSequence, 0, "\x1b[[C", video::key::kF3},
    {S::kSequence, 0, "\x1b[[D", video::key::kF4},
    {S::kSequence, 0, "\x1b[[E", video::key::kF5},
    {S::kSequence, 0, "\x1b[17~", video::key::kF6},
    {S::kSequence, 0, "\x1b[18~", video::key::kF7},
    {S::kSequence, 0, "\x1b[19~", video::key::kF8},
    {S::kSequence, 0, "\x1b[20~", video::key::kF9},
    {S::kSequence, 0, "\x1b[21~", video::key::kF10},
    {S::kSequence, 0, "\x1b[1;5F", video::key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[4;5~", video::key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[8;5~", video::key::kCtrlEnd},
    {S::kSequence, 0, "\x1b[8^", video::key::kCtrlEnd},
    // Characters that are keys of their own. Other control characters (Ctrl-W is 23, which
    // serves as Ctrl-End where a terminal cannot send one) are their own code.
    {S::kCharacter, '\r', "", video::key::kEnter},
    {S::kCharacter, '\n', "", video::key::kEnter},
    {S::kCharacter, 0x7F, "", video::key::kBackspace},
    {S::kCharacter, 0x08, "", video::key::kBackspace},
    {S::kCharacter, '\t', "", video::key::kTab},
    {S::kCharacter, 0x1B, "", video::key::kEsc},
    {S::kCharacter, 0x00, "", video::key::kNone},  // Ctrl-Space, Ctrl-@: no key
};

}  // namespace

int characterKey(char32_t character) {
  for (const KeyBinding& binding : kBindings) {
    // The source is tested too because capability and sequence rows carry code 0: without it,
    // character 0 would match the kEND5 row and read as Ctrl-End.
    if (binding.source == S::kCharacter &&
        static_cast<char32_t>(binding.curses_code) == character) {
      return binding.dos;
    }
  }
  // The table has already taken Tab, Enter, Backspace, Esc and 0; Ctrl-A arrives here as 1 and
  // stays 1.
  if (character < 0x20) return static_cast<int>(character);  // Ctrl-letters
  if (character < 0x7F) return static_cast<int>(character);
  // U+00E9 becomes byte 82h. The byte is not returned bare, since U+263A is byte 01h and would
  // then equal Ctrl-A.
  if (const auto byte = text::unicodeToCp437(character)) return video::key::typedCharacter(*byte);
  // The C1 controls are no characters at all.
  if (character >= 0x80 && character < 0xA0) return video::key::kUnholdable;
  return video::key::foreignCharacter(character);
}

// Private codes start just above KEY_MAX, so they cannot collide with a KEY_ constant.
KeyDecoder::KeyDecoder() : next_private_code_(KEY_MAX + 1) {
  for (const KeyBinding& binding : kBindings) {
    if (binding.source == S::kCurses)
      dos_of_key_code_.try_emplace(binding.curses_code, binding.dos);
  }
  // Described strings go before the raw sequences, so where both have the same bytes the
  // description's meaning enters the map first and stays.
  for (const KeyBinding& binding : kBindings) {
    if (binding.source != S::kCapability) continue;
    // tigetstr needs a terminated string, which a string_view does not promise.
    const std::string name(binding.text);
    char* value = tigetstr(const_cast<char*>(name.c_str()));
    // tigetstr gives null for a capability this terminal lacks and -1 for a name that is no string
    // capability; either way the row is skipped.
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    bindSequence(value, binding.dos);
  }
  for (const KeyBinding& binding : kBindings) {
    if (binding.source != S::kSequence) continue;
    bindSequence(std::string(binding.text).c_str(), binding.dos);
  }
}

// If ncurses already decodes ESC [ A as KEY_UP, the existing KEY_UP entry stands; if it decodes
// the bytes to a code without a meaning yet, that code gains this one. A sequence that cannot be
// bound is dropped without an error.
void KeyDecoder::bindSequence(const char* sequence, int dos) {
  const int code = keyCodeFor(sequence);
  if (code > 0) dos_of_key_code_.try_emplace(code, dos);
}

int KeyDecoder::keyCodeFor(const char* sequence) {
  const int known = key_defined(sequence);
  if (known > 0) return known;
  if (known < 0) return -1;  // a prefix of, or prefixed by, a sequence already bound: keep that
  const int code = unusedKeyCode();
  return define_key(sequence, code) == OK ? code : -1;
}

int KeyDecoder::unusedKeyCode() {
  // ncurses numbers the extended keys of the description (kDC5 ...) above KEY_MAX itself, so
  // a code is only ours when nothing is bound to it yet.
  for (;; ++next_private_code_) {
    // keybound returns an allocated string that the caller must free, or null when nothing is
    // bound to the code.
    char* bound = keybound(next_private_code_, 0);
    // Stepping past the returned code keeps it from being offered again, even when define_key then
    // fails.
    if (bound == nullptr) return next_private_code_++;
    std::free(bound);
  }
}

int KeyDecoder::decode(bool is_key_code, int value) const {
  // The flag must decide, since the two ranges overlap: 259 is KEY_UP as a key code but U+0103 as
  // a character.
  if (!is_key_code) return characterKey(static_cast<char32_t>(value));
  const auto found = dos_of_key_code_.find(value);
  return found == dos_of_key_code_.end() ? video::key::kNone : found->second;
}

}  // namespace folian::terminal
