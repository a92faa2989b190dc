// What the terminal reads from bytes that are no character, and from the terminal's bracketed
// pastes; and that it asks for pastes while it has the terminal and drops pending input when it
// gives the terminal back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pty_curses.h"
#include "terminal/curses_terminal.h"
#include "video/key_codes.h"

namespace folian::terminal {
namespace {

using std::chrono::milliseconds;
using namespace video::key;

// Written to the terminal to switch its bracketed paste mode on and off.
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";
// What the terminal sends before and after pasted text. In this namespace kEnd is the string below
// and hides the End key's code of the same name.
const std::string kStart = "\x1b[200~";
const std::string kEnd = "\x1b[201~";

// One read, written so a failing row shows what came: "key 97", "invalid", "paste 97 13 ...".
std::string described(const TerminalInput& input) {
  switch (input.kind) {
    case TerminalInput::Kind::kKey:
      return "key " + std::to_string(input.code);
    case TerminalInput::Kind::kInvalid:
      return "invalid";
    case TerminalInput::Kind::kPaste: {
      std::string text = "paste";
      for (const int code : input.paste.characters) text += " " + std::to_string(code);
      // The mark keeps a shortened paste from comparing equal to a whole one with the same
      // characters.
      return input.paste.cut ? text + " cut" : text;
    }
    case TerminalInput::Kind::kResize:
      return "resize";
    case TerminalInput::Kind::kTimeout:
      break;
  }
  return "timeout";
}

// Must stay in the form that described gives a key, as expected and actual reads are compared as
// strings.
std::string key(int code) {
  return "key " + std::to_string(code);
}

// Goes through described itself, so both sides of a comparison are written alike.
std::string pasted(const std::vector<int>& codes) {
  TerminalInput input{TerminalInput::Kind::kPaste, 0};
  input.paste.characters = codes;
  return described(input);
}

const std::string kInvalid = "invalid";

// The last two members have defaults, so most rows give only the first three; a row that names a
// terminal must give the gap too.
struct InputRow {
  const char* what;
  std::vector<std::string> pieces;  // typed 5 ms apart unless the row says otherwise
  std::vector<std::string> expected;
  milliseconds gap = milliseconds(5);
  const char* terminal = "xterm-256color";
};

void expectReads(const std::vector<InputRow>& rows) {
  for (const InputRow& row : rows) {
    // Each row has a terminal of its own, so half a character or an open paste cannot run on into
    // the next row.
    PtyCurses pty(row.terminal);
    std::vector<std::string> got;
    for (const TerminalInput& input : readWhileTyping(pty, row.pieces, row.gap)) {
      got.push_back(described(input));
    }
    EXPECT_EQ(got, row.expected) << row.what;
  }
}

// Each malformed part is dropped as one (one bell), and the byte that ended it is read afresh.
TEST(TerminalInputTest, BytesThatAreNoCharacterAreDroppedAndTheKeysAfterThemAct) {
  // A fault covers the bytes that could still begin a character. E2 82 may, so with the 'a' after
  // it there is one fault and one key; after E0 an 80 may not follow, so E0 80 80 is three faults.
  // Literals such as "\xe9" "ab" are split because a hex escape would take the a and b as digits.
  expectReads({
      {"a Latin-1 \"é\" alone, dropped after the short wait", {"\xe9"}, {kInvalid}},
      {"a Latin-1 \"é\" with the keys typed after it",
       {"\xe9"
        "ab"},
       {kInvalid, key('a'), key('b')}},
      {"the keys after it typed later",
       {"\xe9", "ab"},
       {kInvalid, key('a'), key('b')},
       milliseconds(300)},
      {"a stray continuation byte", {"\x80x"}, {kInvalid, key('x')}},
      {"bytes that begin no character", {"\xff\xc0\xaf"}, {kInvalid, kInvalid, kInvalid}},
      {"an overlong form", {"\xe0\x80\x80"}, {kInvalid, kInvalid, kInvalid}},
      {"a surrogate", {"\xed\xa0\x80"}, {kInvalid, kInvalid, kInvalid}},
      {"past U+10FFFF", {"\xf4\x90\x80\x80"}, {kInvalid, kInvalid, kInvalid, kInvalid}},
      {"a character cut short is one fault",
       {"\xe2\x82"
        "a"},
       {kInvalid, key('a')}},
      {"cut short by a whole character", {"\xc3\xc3\xa9"}, {kInvalid, key(typedCharacter(0x82))}},
      {"cut short by a key", {"\xe9\x1b[A"}, {kInvalid, key(kUp)}},
      {"cut short by Enter", {"\xe9\r"}, {kInvalid, key(kEnter)}},
      {"a character in pieces is still one", {"\xe2", "\x86\x91"}, {key(typedCharacter(0x18))}},
      {"four bytes the page lacks", {"\xf0\x9f\x98\x80"}, {key(foreignCharacter(0x1F600))}},
      {"Alt with a character beyond ASCII types nothing",
       {"\x1b\xc3\xa9x"},
       {key(kNone), key('x')}},
  });
}

TEST(TerminalInputTest, ABracketedPasteIsReadAsOnePaste) {
  const std::string thousand(1000, 'a');
  // The expected result of the overlong paste: the first kLongestPaste characters and the cut
  // mark. The row types 6000 characters, so it tests the cut only while the limit is below that.
  TerminalInput cut{TerminalInput::Kind::kPaste, 0};
  cut.paste.characters.assign(video::kLongestPaste, 'a');
  cut.paste.cut = true;
  // CR LF is one Enter, even when the two bytes come in separate reads. A malformed byte leaves
  // kUnholdable in its place in the paste instead of an invalid read of its own. The long paste is
  // typed in pieces 20 ms apart, which lets the reader empty the pseudo-terminal; type() throws if
  // a piece is not taken whole.
  expectReads({
      {"plain text", {kStart + "abc" + kEnd}, {pasted({'a', 'b', 'c'})}},
      {"line ends (CR LF, LF, CR) and a tab",
       {kStart + "a\r\nb\nc\rd\te" + kEnd},
       {pasted({'a', kEnter, 'b', kEnter, 'c', kEnter, 'd', kTab, 'e'})}},
      {"characters beyond ASCII, one the page lacks",
       {kStart + "\xc3\xa9\xe2\x86\x91\xe2\x82\xac" + kEnd},
       {pasted({typedCharacter(0x82), typedCharacter(0x18), foreignCharacter(U'€')})}},
      {"bytes that are no character are left out of it, not rung at once",
       {kStart +
        "a\xe9"
        "b" +
        kEnd},
       {pasted({'a', kUnholdable, 'b'})}},
      {"control characters and key sequences in it are not kept",
       {kStart + "a\x01\x7f\x1b[Ab" + kEnd},
       {pasted({'a', 'b'})}},
      {"an empty paste", {kStart + kEnd}, {pasted({})}},
      {"keys after it are keys",
       {kStart + "ab" + kEnd + "x\r"},
       {pasted({'a', 'b'}), key('x'), key(kEnter)}},
      {"an end alone is no key", {kEnd}, {key(kNone)}},
      {"split over reads",
       {kStart + "ab", "c\r", "\nd", "e" + kEnd},
       {pasted({'a', 'b', 'c', kEnter, 'd', 'e'})},
       milliseconds(200)},
      {"its end and a character in pieces",
       {kStart + "\xc3", "\xa9", "\x1b[20", "1~"},
       {pasted({typedCharacter(0x82)})}},
      {"an end that never comes: what came, after a pause",
       {kStart + "abc"},
       {pasted({'a', 'b', 'c'})}},
      {"longer than is kept",
       {kStart + thousand, thousand, thousand, thousand, thousand, thousand + kEnd},
       {described(cut)},
       milliseconds(20)},
      {"a terminal whose description has no paste sequences",
       {kStart + "a\nb" + kEnd},
       {pasted({'a', kEnter, 'b'})},
       milliseconds(5),
       "linux"},
  });
}

TEST(TerminalInputTest, PastesAreAskedForWhileTheTerminalIsOursAndPendingInputIsDropped) {
  PtyCurses pty("xterm-256color");
  EXPECT_NE(pty.setUpOutput().find(kPasteOn), std::string::npos);
  EXPECT_TRUE(pty.terminal().leaveSequence().ends_with(kPasteOff));

  // type() first reads away earlier output, so the paste-off sequence found below was written
  // after this point.
  pty.type("typed ahead");
  pty.terminal().read(100);  // one key read, the rest pending in ncurses and in the terminal
  pty.terminal().suspend();
  EXPECT_NE(pty.drain().find(kPasteOff), std::string::npos);
  pty.terminal().resume();
  // Ten of the eleven characters were still unread at the suspend; a key here would mean that some
  // outlived it.
  EXPECT_EQ(pty.terminal().read(200).kind, TerminalInput::Kind::kTimeout);
  // The drain before resume() emptied the output, so this paste-on sequence is a new one and not
  // that of the set-up.
  EXPECT_NE(pty.drain().find(kPasteOn), std::string::npos);
}

}  // namespace
}  // namespace folian::terminal
