/*
 * Types raw bytes into a curses terminal on a pseudo-terminal and checks the DOS key codes read
 * back. Tables in which one input makes one key go through expectKeys; cases that turn on timing,
 * or give several keys, go through keysTypedInPieces, where a second thread types while the
 * terminal reads. The last two tests need no terminal and call the character and key code
 * functions directly. The Esc delay comes from the process environment, so the test that sets it
 * takes it out again.
 */
#include "terminal/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pty_curses.h"
#include "video/key_codes.h"

namespace folian::terminal {
namespace {

// One input and the one key it must give, on a terminal of the named type.
struct KeyRow {
  const char* terminal;
  std::string input;
  int expected;
};

// Makes control bytes and UTF-8 bytes readable in failure messages: Esc [ A prints as \E[A, and
// byte C3h as \xc3. The loop variable is unsigned so that bytes from 80h up are not negative and
// print as two hex digits.
std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\E";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Types each row's bytes into a terminal of its type and checks the one key read back.
void expectKeys(const std::vector<KeyRow>& rows) {
  std::string current;
  std::unique_ptr<PtyCurses> pty;
  for (const KeyRow& row : rows) {
    // Rows of one terminal type that stand together share a terminal; a change of type opens a new
    // one. Sharing works because each row also checks that nothing is left to read.
    if (row.terminal != current) {
      // The old terminal must be gone before the new one is set up. Assignment alone would build
      // the new one first and tear the old one down after it.
      pty.reset();
      pty = std::make_unique<PtyCurses>(row.terminal);
      current = row.terminal;
    }
    pty->type(row.input);
    // Up to a second for the key to come; the read(0) below does not wait, as whatever is left of
    // the input has already been typed.
    const TerminalInput got = pty->terminal().read(1000);
    EXPECT_EQ(got.kind, TerminalInput::Kind::kKey)
        << row.terminal << " \"" << printable(row.input) << "\": nothing read";
    EXPECT_EQ(got.code, row.expected) << row.terminal << " \"" << printable(row.input) << "\"";
    // Nothing left over: the whole input was one key.
    EXPECT_EQ(pty->terminal().read(0).kind, TerminalInput::Kind::kTimeout)
        << row.terminal << " \"" << printable(row.input) << "\": more than one key";
  }
}

TEST(KeysTest, TerminalSequencesDecodeToDosCodes) {
  using namespace video::key;
  // Many keys have more than one spelling, since terminals send Esc O A or Esc [ A for Up
  // depending on their cursor key mode, and each must give the same code. Control bytes mostly
  // come back as their own value (03h is 3), and 17h is Ctrl-End.
  const std::vector<KeyRow> rows = {
      {"xterm-256color", "\x1bOA", kUp},
      {"xterm-256color", "\x1b[A", kUp},
      {"xterm-256color", "\x1bOB", kDown},
      {"xterm-256color", "\x1b[D", kLeft},
      {"xterm-256color", "\x1bOC", kRight},
      {"xterm-256color", "\x1bOH", kHome},
      {"xterm-256color", "\x1b[H", kHome},
      {"xterm-256color", "\x1b[1~", kHome},
      {"xterm-256color", "\x1bOF", kEnd},
      {"xterm-256color", "\x1b[F", kEnd},
      {"xterm-256color", "\x1b[4~", kEnd},
      {"xterm-256color", "\x1b[5~", kPgUp},
      {"xterm-256color", "\x1b[6~", kPgDn},
      {"xterm-256color", "\x1b[1;5F", kCtrlEnd},
      {"xterm-256color", "\x1bOP", kF1},
      {"xterm-256color", "\x1bOQ", kF2},
      {"xterm-256color", "\x1bOR", kF3},
      {"xterm-256color", "\x1bOS", kF4},
      {"xterm-256color", "\x1b[15~", kF5},
      {"xterm-256color", "\x1b[17~", kF6},
      {"xterm-256color", "\x1b[21~", kF10},
      {"xterm-256color", "\x1b[3~", kDel},
      {"xterm-256color", "\x1b[2~", kIns},
      {"xterm-256color", "\x7f", kBackspace},
      {"xterm-256color", "\x08", kBackspace},
      {"xterm-256color", "\r", kEnter},
      {"xterm-256color", "\x1bOM", kEnter},
      {"xterm-256color", "\t", kTab},
      {"xterm-256color", "a", 'a'},
      {"xterm-256color", "Z", 'Z'},
      {"xterm-256color", " ", ' '},
      {"xterm-256color", "~", '~'},
      {"xterm-256color", "\x17", kCtrlEnd},
      {"xterm-256color", "\x03", 3},
      {"xterm-256color", "\x13", 19},
      {"xterm-256color", "\x1a", 26},
      {"xterm-256color", "\x11", 17},
      // Other typed characters: their code page 437 byte beyond every key code, so "↑" and
      // "►" (bytes 18h and 10h) are no Down or Ctrl-P; what the page lacks as itself, beyond
      // them all.
      {"xterm-256color", "\xc3\xa9", typedCharacter(0x82)},
      {"xterm-256color", "\xc3\x84", typedCharacter(0x8E)},
      {"xterm-256color", "\xe2\x86\x91", typedCharacter(0x18)},
      {"xterm-256color", "\xe2\x96\xba", typedCharacter(0x10)},
      {"xterm-256color", "\xe2\x82\xac", foreignCharacter(U'€')},
      {"xterm-256color", "\xc5\x92", foreignCharacter(U'Œ')},
      {"xterm", "\x1bOA", kUp},
      {"xterm", "\x1b[1;5F", kCtrlEnd},
      {"linux", "\x1b[A", kUp},
      {"linux", "\x1b[[A", kF1},
      {"linux", "\x1b[[B", kF2},
      {"linux", "\x1b[[E", kF5},
      {"linux", "\x1b[1~", kHome},
      {"linux", "\x1b[4~", kEnd},
      {"linux", "\x1b[17~", kF6},
      {"linux", "\x17", kCtrlEnd},
      {"screen", "\x1bOA", kUp},
      {"screen", "\x1b[1~", kHome},
      {"screen", "\x1b[4~", kEnd},
      {"screen", "\x1bOP", kF1},
      {"screen", "\x1b[1;5F", kCtrlEnd},
      {"tmux-256color", "\x1b[1;5F", kCtrlEnd},
      {"tmux-256color", "\x1b[1~", kHome},
      {"tmux-256color", "\x1bOH", kHome},
      {"tmux-256color", "\x1b[A", kUp},
      {"rxvt-unicode", "\x1b[7~", kHome},
      {"rxvt-unicode", "\x1b[8~", kEnd},
      {"rxvt-unicode", "\x1b[8^", kCtrlEnd},
      {"rxvt-unicode", "\x1b[11~", kF1},
      {"rxvt-unicode", "\x1b[A", kUp},
      // Keys the terminal describes that are no DOS key decode to nothing, whatever code
      // ncurses gave them.
      {"xterm-256color", "\x1b[3;5~", kNone},
      {"xterm-256color", "\x1b[1;5A", kNone},
      {"xterm-256color", "\x1b[1;2H", kNone},
      {"xterm-256color", "\x1b[1;3D", kNone},
      {"xterm-256color", "\x1b[6;5~", kNone},
      {"xterm-256color", "\x1b[1;5H", kNone},
      {"xterm-256color", "\x1b[2;5~", kNone},
      // Nor do those it does not describe, and Alt with a character or a key: the Esc that
      // ncurses hands back before them leaves no Esc behind, and the rest types nothing.
      {"xterm-256color", "\x1bx", kNone},
      {"xterm-256color", "\x1b\xc3\xa9", kNone},
      {"xterm-256color", "\x1b[1;9A", kNone},
      {"xterm-256color", "\x1b[27;5;9~", kNone},
      {"xterm-256color", "\x1bOz", kNone},
      {"xterm-256color", "\x1b\x1b[A", kNone},
      {"linux", "\x1bx", kNone},
      {"linux", "\x1b[1;9A", kNone},
  };
  expectKeys(rows);
}

TEST(KeysTest, EscapeAloneIsEscAfterTheShortDelay) {
  PtyCurses pty("xterm-256color");
  pty.type("\x1b");
  // The clock starts once the Esc is typed, so the time measured is how long the terminal waits
  // for more bytes before it settles on Esc.
  const auto start = std::chrono::steady_clock::now();
  const TerminalInput got = pty.terminal().read(2000);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.kind, TerminalInput::Kind::kKey);
  EXPECT_EQ(got.code, video::key::kEsc);
  // Far below ncurses' own default of a second; the exact figure is not a timing contract.
  EXPECT_LT(waited, std::chrono::milliseconds(500));
}

// The keys read while another thread types `pieces`, `gap` apart.
std::vector<int> keysTypedInPieces(PtyCurses& pty, const std::vector<std::string>& pieces,
                                   std::chrono::milliseconds gap) {
  // Reads that are no keys are left out of the result. Reading ends after a silence of the gap
  // plus 300 ms, so a gap of 5 ms means 305 ms without input.
  std::vector<int> keys;
  for (const TerminalInput& got : readWhileTyping(pty, pieces, gap)) {
    if (got.kind == TerminalInput::Kind::kKey) keys.push_back(got.code);
  }
  return keys;
}

TEST(KeysTest, SequenceArrivingInPiecesIsNotReadAsEsc) {
  // The cuts fall after the Esc, after the O or [ and inside the parameters; the last row comes in
  // four pieces.
  const struct {
    std::vector<std::string> pieces;
    int expected;
  } rows[] = {
      {{"\x1b", "OA"}, video::key::kUp},
      {{"\x1bO", "A"}, video::key::kUp},
      {{"\x1b[", "1;5F"}, video::key::kCtrlEnd},
      {{"\x1b[1", "5~"}, video::key::kF5},
      {{"\x1b", "[", "1", ";5F"}, video::key::kCtrlEnd},
  };
  // One terminal serves all rows, as each row is read until it falls silent.
  PtyCurses pty("xterm-256color");
  for (const auto& row : rows) {
    std::string shown;
    for (const std::string& piece : row.pieces) shown += printable(piece) + " + ";
    // The whole list is compared, so an Esc or a letter read beside the expected key fails too.
    EXPECT_EQ(keysTypedInPieces(pty, row.pieces, std::chrono::milliseconds(5)),
              std::vector<int>{row.expected})
        << shown;
  }
}

TEST(KeysTest, WhatFollowsAnUnknownSequenceAndASecondEscAreKeysOfTheirOwn) {
  // An unknown sequence ends at its final byte: in Esc [1;9A a the A closes it and the 'a' is
  // typed. Alt-x takes only the x, so the Enter after it counts. These inputs give two keys each,
  // which expectKeys would refuse.
  const struct {
    std::string input;
    std::vector<int> expected;
  } rows[] = {
      {"\x1b\x1b", {video::key::kEsc, video::key::kEsc}},
      {"\x1b[1;9Aa", {video::key::kNone, 'a'}},
      {"\x1bx\r", {video::key::kNone, video::key::kEnter}},
  };
  PtyCurses pty("xterm-256color");
  for (const auto& row : rows) {
    EXPECT_EQ(keysTypedInPieces(pty, {row.input}, std::chrono::milliseconds(5)), row.expected)
        << printable(row.input);
  }
}

// The rest of a sequence 300 ms after its Esc: far past our delay, so Esc and two letters;
// within a delay the user set to two seconds, one Up.
TEST(KeysTest, UserSetEscDelayIsKept) {
  // Each call builds its own terminal, after the environment has been changed, so that the
  // terminal is set up under the delay being tested.
  const auto keysRead = [] {
    PtyCurses pty("xterm-256color");
    return keysTypedInPieces(pty, {"\x1b", "OA"}, std::chrono::milliseconds(300));
  };
  // A delay set in the environment the tests run in would otherwise decide the first case.
  ASSERT_EQ(unsetenv("ESCDELAY"), 0);
  EXPECT_EQ(keysRead(), (std::vector<int>{video::key::kEsc, 'O', 'A'}));
  // The rest comes 300 ms after the Esc, well inside 2000 ms, so the bytes join into Esc O A.
  ASSERT_EQ(setenv("ESCDELAY", "2000", 1), 0);
  EXPECT_EQ(keysRead(), (std::vector<int>{video::key::kUp}));
  // The environment belongs to the whole process; left set, it would slow Esc in tests run after
  // this one.
  unsetenv("ESCDELAY");
}

TEST(KeysTest, ReadWithoutInputTimesOut) {
  PtyCurses pty("xterm-256color");
  // A wait of 0 only looks at what is there; 20 ms takes the path that really waits. Both must say
  // timeout rather than give a key.
  EXPECT_EQ(pty.terminal().read(0).kind, TerminalInput::Kind::kTimeout);
  EXPECT_EQ(pty.terminal().read(20).kind, TerminalInput::Kind::kTimeout);
}

TEST(KeysTest, CharactersWithoutATerminal) {
  // The table covers control characters, ASCII, characters of code page 437 and characters the
  // page lacks. A page character gives its byte, not its Unicode value: 'é' is U+00E9 but carries
  // 82h.
  const struct {
    char32_t character;
    int expected;
  } rows[] = {
      {U'\r', video::key::kEnter},
      {U'\n', video::key::kEnter},
      {0x7F, video::key::kBackspace},
      {U'\t', video::key::kTab},
      {0x1B, video::key::kEsc},
      {0x00, video::key::kNone},
      {0x01, 1},
      {0x17, 23},
      {U'A', 'A'},
      {U'~', '~'},
      {U'é', video::key::typedCharacter(0x82)},
      {U'ñ', video::key::typedCharacter(0xA4)},
      {U'\u00A0', video::key::typedCharacter(0xFF)},
      {U'►', video::key::typedCharacter(0x10)},  // the glyph of byte 10h, typed: no control key
      {U'↑', video::key::typedCharacter(0x18)},  // not Down (24)
      {U'♦', video::key::typedCharacter(0x04)},  // not Right (4)
      {U'⌂', video::key::typedCharacter(0x7F)},
      {U'€', video::key::foreignCharacter(U'€')},
      {U'’', video::key::foreignCharacter(U'’')},
      // The blank that byte 00h shows as types no byte 00h.
      {0x2007, video::key::foreignCharacter(0x2007)},
      {0x85, video::key::kUnholdable},  // a C1 control
  };
  for (const auto& row : rows) {
    EXPECT_EQ(characterKey(row.character), row.expected)
        << "U+" << std::hex << static_cast<unsigned>(row.character);
  }
}

TEST(KeysTest, TypedCharactersCarryTheirByteAndNoKeyDoes) {
  // Byte 00h is left out, as no typed character stands for it.
  for (int byte = 0x01; byte < 256; ++byte) {
    const int code = video::key::typedCharacter(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(video::key::typedByte(code), std::optional<std::uint8_t>(byte)) << "byte " << byte;
    // Printable ASCII is its own key code. The other bytes must lie above FFh, or typing '↑' (byte
    // 18h) would act as Down, which is 24.
    if (byte < 0x20 || byte >= 0x7F) {
      EXPECT_GT(code, 0xFF) << "byte " << byte;
    }
  }
  using namespace video::key;
  // Key codes must not read back as characters in either form, nor may kCharacterBase itself.
  for (int code : {kNone, kHome,  kPgDn, kRight, kUp,         kEnd,          kDel,  kBackspace,
                   kTab,  kEnter, kPgUp, kLeft,  kIns,        kCtrlEnd,      kDown, kEsc,
                   kF1,   kF2,    kF5,   kF10,   kUnholdable, kCharacterBase}) {
    EXPECT_EQ(typedByte(code), std::nullopt) << "key " << code;
    EXPECT_EQ(foreignOf(code), std::nullopt) << "key " << code;
  }
  // 10FFFFh is the last Unicode code point, so the top of the range must survive the way into an
  // int code and back.
  for (const char32_t character : {U'€', U'Œ', char32_t{0x10FFFF}}) {
    EXPECT_EQ(foreignOf(foreignCharacter(character)), character);
    EXPECT_EQ(typedByte(foreignCharacter(character)), std::nullopt);
  }
}

}  // namespace
}  // namespace folian::terminal
