/*
 * Feeds raw bytes into a pseudo-terminal and checks which key codes the terminal reader makes of
 * them. A table of byte sequences, grouped by terminal type, goes through one helper that types,
 * reads one key and then makes sure that no second one is waiting. Further tests cover timing: a
 * lone escape, a sequence split in two, and reads that end in a timeout. The last test leaves the
 * terminal out and maps single characters to keys directly.
 */
#include "video/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pty_curses.h"
#include "video/key_codes.h"

namespace folian::video {
namespace {

// One case: the terminal type, the bytes typed and the key code to expect. An expected 0 stands
// for input that is taken in as a key but has no code, as the euro sign below.
struct KeyRow {
  const char* terminal;
  std::string input;
  int expected;
};

// Makes control bytes visible in failure messages: ESC becomes \E and other bytes outside 0x20 to
// 0x7E become hex, so ESC [ A prints as \E[A. The loop variable is unsigned because a plain char
// may be negative from 0x80 up and would then count as below 0x20.
std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\E";
    } else if (c < 0x20 || c >= 0x7F) {
      // Backslash, x, two digits and the closing null take five bytes, so eight hold any byte
      // value.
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
    // Consecutive rows of one type share a session, so rows that are not grouped by terminal would
    // open sessions again and again. The old session is destroyed before the next is built;
    // assigning directly would have both alive at once.
    if (row.terminal != current) {
      pty.reset();
      pty = std::make_unique<PtyCurses>(row.terminal);
      current = row.terminal;
    }
    pty->type(row.input);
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
  using namespace key;
  // A hex escape takes in all hex digits that follow it; \x1b ends where it should because O and [
  // are not hex digits. \xc3\xa9 is UTF-8 for U+00E9, which is 0x82 in code page 437. The euro
  // sign has no place there, so its three bytes are expected as one key with code 0.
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
      {"xterm-256color", "\xc3\xa9", 0x82},
      {"xterm-256color", "\xc3\x84", 0x8E},
      {"xterm-256color", "\xe2\x82\xac", 0},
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
  };
  expectKeys(rows);
}

// ESC also begins the longer sequences, so the reader has to wait a little before it can call it a
// key. The wait is measured to show that the key comes well before the read's own limit of 2000.
TEST(KeysTest, EscapeAloneIsEscAfterTheShortDelay) {
  PtyCurses pty("xterm-256color");
  pty.type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  const TerminalInput got = pty.terminal().read(2000);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.kind, TerminalInput::Kind::kKey);
  EXPECT_EQ(got.code, key::kEsc);
  // Far below ncurses' own default of a second; the exact figure is not a timing contract.
  EXPECT_LT(waited, std::chrono::milliseconds(500));
}

// Comparing the code is enough to catch a broken join: ESC read by itself would give kEsc instead
// of kUp for ESC + OA, and the rest would still be waiting for the second read.
TEST(KeysTest, SequenceArrivingInPiecesIsNotReadAsEsc) {
  const struct {
    const char* first;
    const char* rest;
    int expected;
  } rows[] = {
      {"\x1b", "OA", key::kUp},
      {"\x1bO", "A", key::kUp},
      {"\x1b[", "1;5F", key::kCtrlEnd},
      {"\x1b[1", "5~", key::kF5},
  };
  PtyCurses pty("xterm-256color");
  for (const auto& row : rows) {
    pty.type(row.first);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pty.type(row.rest);
    const TerminalInput got = pty.terminal().read(1000);
    EXPECT_EQ(got.code, row.expected) << printable(row.first) << " + " << printable(row.rest);
    EXPECT_EQ(pty.terminal().read(0).kind, TerminalInput::Kind::kTimeout)
        << printable(row.first) << " + " << printable(row.rest) << ": more than one key";
  }
}

// Both a zero and a nonzero limit end in kTimeout, which lets the other tests use read(0) to show
// that nothing is left over.
TEST(KeysTest, ReadWithoutInputTimesOut) {
  PtyCurses pty("xterm-256color");
  EXPECT_EQ(pty.terminal().read(0).kind, TerminalInput::Kind::kTimeout);
  EXPECT_EQ(pty.terminal().read(20).kind, TerminalInput::Kind::kTimeout);
}

// characterKey gets one decoded character, and its result can differ from the terminal's: 0x17
// stays 23 here, while the table above expects kCtrlEnd for the same byte. Carriage return and
// line feed both give Enter.
TEST(KeysTest, CharactersWithoutATerminal) {
  const struct {
    char32_t character;
    int expected;
  } rows[] = {
      {U'\r', key::kEnter},
      {U'\n', key::kEnter},
      {0x7F, key::kBackspace},
      {U'\t', key::kTab},
      {0x1B, key::kEsc},
      {0x00, key::kNone},
      {0x01, 1},
      {0x17, 23},
      {U'A', 'A'},
      {U'é', 0x82},
      {U'ñ', 0xA4},
      {U'€', key::kNone},
      {U'►', key::kNone},  // drawn for byte 10h but typed it is no key
  };
  for (const auto& row : rows) {
    EXPECT_EQ(characterKey(row.character), row.expected)
        << "U+" << std::hex << static_cast<unsigned>(row.character);
  }
}

}  // namespace
}  // namespace folian::video
