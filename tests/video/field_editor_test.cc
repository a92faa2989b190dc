/*
 * Runs editFields against scripted keys and pastes and checks the text each entry ends with, the
 * way the editor ended, the changed flags, the cursor, the bell and the cells shown. The editor
 * does not return until a key ends it, so a test queues its whole script first and then starts the
 * editor. What has to be seen in the middle of an edit is queued as a check between the keys. Two
 * tables cover single entries, one for keys and one for pastes; the other tests cover moving
 * between entries, storing and sideways scrolling.
 */
#include "video/field_editor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/screen_rows.h"
#include "video/key_codes.h"
#include "video/scripted_backend.h"

namespace folian::video {
namespace {

using folian::testing::expectSpans;

// `text` padded with blanks to `width`.
std::string padded(std::string text, std::size_t width) {
  // resize would also cut a longer text, so the width must be at least the text's length for this
  // to be mere padding.
  text.resize(width, ' ');
  return text;
}

// The initial text may be shorter than the width, because the editor itself fills it up with
// blanks. The store callback and the number of visible columns keep their defaults; tests that
// need them set them afterwards.
FieldEntry entry(int row, int col, int width, Picture picture, std::string initial = "") {
  FieldEntry made;
  made.row = row;
  made.col = col;
  made.width = width;
  made.picture = picture;
  made.text = std::move(initial);
  return made;
}

// Holds one backend and one console per test. Some tests run the editor more than once on them, so
// bells, screen and cursor carry over from one run to the next within a test.
class FieldEditorTest : public ::testing::Test {
 protected:
  // Two different colours, so that a check can tell an entry, in bg/n, from text written around it
  // in g/n.
  FieldEditorTest() { console.setColour("g/n,bg/n"); }

  // Runs the editor; the script must end it.
  EditOutcome edit(std::vector<FieldEntry>& entries) {
    // An editor that reads past the script's end gets this exception. Turning it into a failure
    // with an empty outcome lets the test go on to its remaining checks. Other exceptions pass
    // through.
    try {
      return editFields(console, entries);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the editor was still waiting for a key when the script ended";
      return {};
    }
  }

  // The cursor's row and column at the moment the script reaches this point.
  void expectCursorAt(int row, int col, const char* when) {
    // The check runs later, inside edit, when this function has long returned, so the arguments
    // are captured by value. The pointer in `when` must stay valid until then, as a string literal
    // does.
    backend.check([this, row, col, when] {
      EXPECT_EQ(console.cursor().row, row) << when;
      EXPECT_EQ(console.cursor().col, col) << when;
    });
  }

  ScriptedBackend backend;
  Console console{backend};
};

TEST_F(FieldEditorTest, EveryEntryShowsInTheEnhancedColourThroughItsPictureBeforeTheFirstKey) {
  // Dots across the whole row make the entry's edges visible: with ten cells from column 15,
  // columns 14 and 25 must keep theirs.
  console.say(3, 0, std::string(80, '.'));
  // The first text has nine characters for ten cells, so the check below expects one blank after
  // it. Its bytes 0x82 and 0xa4 have capitals at 0x90 and 0xa5.
  std::vector<FieldEntry> entries = {entry(3, 15, 10, Picture::kUpper, "novel \x82t\xa4"),
                                     entry(4, 15, 6, Picture::kAsIs, "as is")};
  backend.check([&] {
    // The standard colour around them.
    expectSpans(console.screen(),
                {{3, 14, "g/n", "."},
                 {3, 15, "bg/n", "NOVEL \x90T\xa5 ", true},
                 {3, 25, "g/n", "."},
                 {4, 15, "bg/n", "as is "}},
                "the entries");
  });
  expectCursorAt(3, 15, "the cursor on the first character of the first entry");
  backend.key(key::kEsc);
  const EditOutcome outcome = edit(entries);
  EXPECT_EQ(outcome.end, EditEnd::kEscaped);
  // Neither the upper-cased display nor the padding counts as a change; it takes an edit that is
  // kept.
  EXPECT_EQ(outcome.changed, (std::vector<bool>{false, false}));
  // Shown upper-cased, but nothing typed: the text stays as it was, made as wide as the entry.
  EXPECT_EQ(entries[0].text, "novel \x82t\xa4 ");
  EXPECT_EQ(entries[1].text, "as is ");
}

// One entry of width 6 under a script of keys: the text it is left with and how the editor ended.
TEST_F(FieldEditorTest, KeysInsideAnEntry) {
  using namespace key;
  // The keys of a row must end the editor by themselves, and `expected` is a full six characters,
  // since the text comes back as wide as the entry.
  struct Row {
    const char* what;
    const char* initial;
    Picture picture;
    std::vector<int> keys;
    const char* expected;
    EditEnd end;
  };
  // Seven Rights on "abcdef" stop on the f, so Backspace takes the e and leaves "abcdf ". After
  // one Right, two Dels take b and c. Rows without Enter or another ending key rely on the last
  // cell being filled, which leaves the entry: "123456" does so with its 6. The folding of one
  // character may need several cells: after "abcd" there is room for two of the three dots, and
  // the second one fills the entry.
  const Row rows[] = {
      {"typing overwrites from the start",
       "abcdef",
       Picture::kAsIs,
       {'x', 'y', kCtrlEnd},
       "xycdef",
       EditEnd::kSaved},
      {"\"@!\" upper-cases letters as typed",
       "",
       Picture::kUpper,
       {'a', '1', 'b', kEnter},
       "A1B   ",
       EditEnd::kLeftLast},
      {"\"@!\" upper-cases accented letters the page has capitals for",
       "",
       Picture::kUpper,
       {typedCharacter(0x82), typedCharacter(0x83), kEnter},
       "\x90\x83    ",
       EditEnd::kLeftLast},
      {"a changed \"@!\" entry is stored as it was shown",
       "abcdef",
       Picture::kUpper,
       {kRight, 'x', kEnter},
       "AXCDEF",
       EditEnd::kLeftLast},
      {"without a picture letters stay as typed",
       "",
       Picture::kAsIs,
       {'a', 'B', kEnter},
       "aB    ",
       EditEnd::kLeftLast},
      {"Left and Right move",
       "abcdef",
       Picture::kAsIs,
       {kRight, kRight, kLeft, 'x', kEnter},
       "axcdef",
       EditEnd::kLeftLast},
      {"Left stops at the start",
       "abcdef",
       Picture::kAsIs,
       {kLeft, 'x', kEnter},
       "xbcdef",
       EditEnd::kLeftLast},
      {"Right stops on the last character",
       "abcdef",
       Picture::kAsIs,
       {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kBackspace, kEnter},
       "abcdf ",
       EditEnd::kLeftLast},
      {"Backspace deletes before the cursor and closes up",
       "abcdef",
       Picture::kAsIs,
       {kRight, kRight, kBackspace, 'x', kEnter},
       "axdef ",
       EditEnd::kLeftLast},
      {"Backspace at the start does nothing",
       "abcdef",
       Picture::kAsIs,
       {kBackspace, kEnter},
       "abcdef",
       EditEnd::kLeftLast},
      {"Del deletes under the cursor",
       "abcdef",
       Picture::kAsIs,
       {kRight, kDel, kDel, kEnter},
       "adef  ",
       EditEnd::kLeftLast},
      {"End goes after the last non-blank character",
       "ab    ",
       Picture::kAsIs,
       {kEnd, 'x', kEnter},
       "abx   ",
       EditEnd::kLeftLast},
      {"End on a full text stays on its last character",
       "abcdef",
       Picture::kAsIs,
       {kEnd, 'x'},
       "abcdex",
       EditEnd::kLeftLast},
      {"Home goes back to the start",
       "abcdef",
       Picture::kAsIs,
       {kEnd, kHome, 'x', kEnter},
       "xbcdef",
       EditEnd::kLeftLast},
      {"typing past the end leaves the (last) entry",
       "",
       Picture::kAsIs,
       {'1', '2', '3', '4', '5', '6'},
       "123456",
       EditEnd::kLeftLast},
      {"Esc drops the edit",
       "abcdef",
       Picture::kAsIs,
       {'x', 'y', kEsc},
       "abcdef",
       EditEnd::kEscaped},
      {"Ctrl-End keeps the edit", "", Picture::kAsIs, {'q', kCtrlEnd}, "q     ", EditEnd::kSaved},
      {"Down leaves the last entry",
       "",
       Picture::kAsIs,
       {'q', kDown},
       "q     ",
       EditEnd::kLeftLast},
      {"Up on the only entry stays in it",
       "abcdef",
       Picture::kAsIs,
       {kRight, kUp, 'x', kEnter},
       "axcdef",
       EditEnd::kLeftLast},
      {"glyph characters are stored as their byte, never read as keys",
       "",
       Picture::kAsIs,
       {typedCharacter(0x18), typedCharacter(0x04), typedCharacter(0x1B), kEnter},
       "\x18\x04\x1b   ",
       EditEnd::kLeftLast},
      {"bytes that are no character store nothing",
       "abcdef",
       Picture::kAsIs,
       {kUnholdable, 'x', kEnter},
       "xbcdef",
       EditEnd::kLeftLast},
      {"a character the page lacks is stored as its folding",
       "",
       Picture::kAsIs,
       {'L', foreignCharacter(U'’'), foreignCharacter(U'Œ'), foreignCharacter(U'—'), kEnter},
       "L'OE- ",
       EditEnd::kLeftLast},
      {"through the entry's picture",
       "",
       Picture::kUpper,
       {foreignCharacter(U'œ'), foreignCharacter(U'ā'), kEnter},
       "OEA   ",
       EditEnd::kLeftLast},
      {"as far as the entry has room, then on",
       "",
       Picture::kAsIs,
       {'a', 'b', 'c', 'd', foreignCharacter(U'…')},
       "abcd..",
       EditEnd::kLeftLast},
      {"one with no folding stores nothing",
       "abcdef",
       Picture::kAsIs,
       {foreignCharacter(U'€'), 'x', kEnter},
       "xbcdef",
       EditEnd::kLeftLast},
      {"keys without a meaning here change nothing",
       "abcdef",
       Picture::kAsIs,
       {kF1, kPgDn, kPgUp, kTab, kIns, kF10, 'x', kEnter},
       "xbcdef",
       EditEnd::kLeftLast},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new backend and console for each row: a key left unread by one row would otherwise be
    // typed into the next.
    ScriptedBackend script;
    Console screen(script);
    screen.setColour("g/n,bg/n");
    std::vector<FieldEntry> entries = {entry(10, 20, 6, row.picture, row.initial)};
    for (int code : row.keys) script.key(code);
    EditOutcome outcome;
    ASSERT_NO_THROW(outcome = editFields(screen, entries)) << "the script ended first";
    EXPECT_EQ(entries[0].text, row.expected);
    EXPECT_EQ(outcome.end, row.end);
    // The flag must agree with a comparison of the texts, the initial one padded to six. Typing
    // and then Esc therefore expects false, and so does Backspace at the start.
    EXPECT_EQ(outcome.changed.at(0), std::string(row.expected) != padded(row.initial, 6));
    expectSpans(screen.screen(), {{10, 20, "", applyPicture(row.expected, row.picture), true}},
                "the entry shows what it holds");
    // Together with the check that nothing was thrown, this pins the ending to the last key: the
    // editor neither stopped earlier nor asked for more.
    EXPECT_EQ(script.pendingSteps(), 0u) << "the editor ended before the script did";
  }
}

TEST_F(FieldEditorTest, OnlyWhatCannotBeStoredSoundsTheBell) {
  std::vector<FieldEntry> entries = {entry(1, 1, 3, Picture::kAsIs)};
  // One bell for the bytes that are no character and one for the character without a folding make
  // two. Esc rings none.
  backend.key(key::kUnholdable).key(key::foreignCharacter(U'€')).key(key::kEsc);
  edit(entries);
  EXPECT_EQ(backend.beepCount(), 2);
  expectSpans(console.screen(), {{1, 1, "", "   "}}, "nothing typed");

  // The count runs on from the first edit, so it must stay at 2. This quotation mark has a
  // folding, is stored as that, and is then dropped by Esc.
  backend.key(key::foreignCharacter(U'“')).key(key::kEsc);
  edit(entries);
  EXPECT_EQ(backend.beepCount(), 2) << "one with a folding rings no bell";
}

TEST_F(FieldEditorTest, TheCursorStandsWhereTypingGoes) {
  std::vector<FieldEntry> entries = {entry(17, 15, 4, Picture::kUpper),
                                     entry(18, 15, 4, Picture::kUpper)};
  expectCursorAt(17, 15, "at the start");
  backend.text("ab");
  expectCursorAt(17, 17, "after two characters");
  backend.key(key::kLeft);
  expectCursorAt(17, 16, "after Left");
  // The cursor is on the b after Left, so x overwrites it, and y and z fill cells three and four.
  // That gives AXYZ, and the full entry passes the cursor on to the next row.
  backend.text("xyz");
  expectCursorAt(18, 15, "typing past the end moved on to the next entry");
  backend.key(key::kEnd);
  expectCursorAt(18, 15, "End in an empty entry stays at its start");
  backend.key(key::kUp);
  expectCursorAt(17, 15, "Up reaches the start of the entry before");
  backend.key(key::kCtrlEnd);
  const EditOutcome outcome = edit(entries);
  EXPECT_EQ(entries[0].text, "AXYZ");
  EXPECT_EQ(outcome.end, EditEnd::kSaved);
}

TEST_F(FieldEditorTest, EntriesAreMovedThroughAndStoredAsTheyAreLeft) {
  std::vector<std::string> stores;
  std::vector<FieldEntry> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(entry(5 + i, 10, 5, Picture::kUpper, "old"));
    // Each callback keeps its own copy of i, which is gone when the editor calls it. The list is
    // captured by reference and must outlive the edit. The editor passes the text at full width,
    // so the records end in blanks.
    entries.back().store = [&stores, i](const std::string& text) {
      stores.push_back(std::to_string(i) + ":" + text);
    };
  }
  // The a overwrites the o of "old", and the picture turns the result into capitals, so "ALD  " is
  // what reaches the store.
  backend.text("a").key(key::kEnter);  // first entry left by Enter: stored
  backend.key(key::kDown);             // second left untouched: nothing stored
  backend.text("c").key(key::kUp);     // third left backwards: stored
  backend.key(key::kUp).text("b");     // first again, then the second
  // By now the middle entry has been left twice, once downwards and once upwards, without a record
  // of its own: leaving an unchanged entry does not call its store.
  backend.check([&] {
    EXPECT_EQ(stores, (std::vector<std::string>{"0:ALD  ", "2:CLD  "}))
        << "an entry is stored when left, not while it is edited";
  });
  backend.key(key::kEsc);  // the edit of the second entry is dropped
  const EditOutcome outcome = edit(entries);
  EXPECT_EQ(outcome.end, EditEnd::kEscaped);
  // The same two records as in the check above: Esc adds no call to a store.
  EXPECT_EQ(stores, (std::vector<std::string>{"0:ALD  ", "2:CLD  "}));
  EXPECT_EQ(entries[0].text, "ALD  ");
  EXPECT_EQ(entries[1].text, "old  ");
  EXPECT_EQ(entries[2].text, "CLD  ");
  EXPECT_EQ(outcome.changed, (std::vector<bool>{true, false, true}));
  expectSpans(console.screen(), {{6, 10, "", "OLD  "}}, "the dropped edit is no longer shown");
}

TEST_F(FieldEditorTest, EscOnTheFirstEntryAfterTypingLeavesNothingChanged) {
  std::vector<FieldEntry> entries = {entry(17, 15, 8, Picture::kUpper),
                                     entry(18, 15, 8, Picture::kUpper)};
  backend.text("title").key(key::kEsc);
  const EditOutcome outcome = edit(entries);
  EXPECT_FALSE(outcome.anyChanged());
  // The entry began empty, yet it holds eight blanks afterwards. The padding to the entry's width
  // takes place even when the edit is dropped, and anyChanged does not count it.
  EXPECT_EQ(entries[0].text, std::string(8, ' '));
}

TEST_F(FieldEditorTest, AnEntryChangedAndChangedBackCountsAsUnchanged) {
  std::vector<FieldEntry> entries = {entry(1, 0, 3, Picture::kAsIs),
                                     entry(2, 0, 3, Picture::kAsIs)};
  // Enter stores "x  " and moves on, Up returns to the start of the first entry, and Del empties
  // it again. The flag compares with the text the editor started from, not with the one stored in
  // between.
  backend.text("x").key(key::kEnter).key(key::kUp).key(key::kDel).key(key::kCtrlEnd);
  EXPECT_FALSE(edit(entries).anyChanged());
}

TEST_F(FieldEditorTest, AOneCharacterEntryIsFilledByAnyCharacterAndEndsTheEditor) {
  // With a width of 1 the first character fills the entry, and as it is the last entry the editor
  // ends without Enter. Enter alone keeps the N. Bytes that are no character fill nothing, so in
  // the last row the editor goes on waiting and takes the b.
  const struct {
    std::vector<int> keys;
    std::string answer;
    EditEnd end;
  } rows[] = {
      {{'y'}, "Y", EditEnd::kLeftLast},
      {{'Y'}, "Y", EditEnd::kLeftLast},
      {{'q'}, "Q", EditEnd::kLeftLast},
      {{'7'}, "7", EditEnd::kLeftLast},
      {{key::kEnter}, "N", EditEnd::kLeftLast},
      {{key::kEsc}, "N", EditEnd::kEscaped},
      {{key::kUnholdable, 'b'}, "B", EditEnd::kLeftLast},
  };
  for (const auto& row : rows) {
    std::vector<FieldEntry> entries = {entry(24, 74, 1, Picture::kUpper, "N")};
    // These rows share the fixture's backend. That works because each script is used up to its
    // last key before the next row queues its own.
    for (int code : row.keys) backend.key(code);
    const EditOutcome outcome = edit(entries);
    EXPECT_EQ(entries[0].text, row.answer) << "keys ending with " << row.keys.back();
    EXPECT_EQ(outcome.end, row.end) << "keys ending with " << row.keys.back();
    expectSpans(console.screen(), {{24, 74, "", row.answer}}, "the answer shown");
  }
}

TEST_F(FieldEditorTest, AWideEntryScrollsSidewaysUnderTheCursor) {
  // 100 characters shown in columns 15 to 78.
  FieldEntry wide = entry(20, 15, 100, Picture::kAsIs);
  // The text's width and the visible part are separate: 100 characters are held, and 64 cells from
  // column 15 end at column 78.
  wide.columns = 64;
  std::vector<FieldEntry> entries = {wide};
  std::string typed;
  for (int i = 0; i < 70; ++i) typed.push_back(static_cast<char>('A' + i % 26));
  backend.text(typed);
  backend.check([&] {
    // Cursor on character 70, the last column shows it: characters 7 to 70 are on the screen.
    EXPECT_EQ(console.cursor().col, 78);
    // Characters 7 to 70 are the last 63 typed and the blank under the cursor, 64 in all. Column
    // 79 still has the colour of an untouched cell, so nothing was drawn past the visible part.
    expectSpans(console.screen(), {{20, 15, "bg/n", typed.substr(7) + " "}, {20, 79, "w/n", " "}},
                "nothing beyond column 78");
  });
  backend.key(key::kHome);
  backend.check([&] {
    EXPECT_EQ(console.cursor().col, 15);
    expectSpans(console.screen(), {{20, 15, "bg/n", typed.substr(0, 64)}}, "after Home");
  });
  // End goes to character 70, behind the last typed one. Home had moved the view back to character
  // 0, where 63 is the last one visible, so the view has to scroll by 7 again.
  backend.key(key::kEnd);
  backend.check([&] { EXPECT_EQ(console.cursor().col, 78); });
  backend.key(key::kEnter);
  edit(entries);
  // The entry keeps its full 100 characters, however few of them were visible at a time.
  EXPECT_EQ(entries[0].text, padded(typed, 100));
  expectSpans(console.screen(), {{20, 15, "", typed.substr(0, 64)}, {20, 79, "w/n", " "}},
              "left, it shows from its start");
}

TEST_F(FieldEditorTest, AStoreThatFailsEndsTheEditorAndTheTextKeepsWhatItHeld) {
  std::vector<FieldEntry> entries = {entry(1, 0, 4, Picture::kAsIs, "keep")};
  // The error must come out of editFields unchanged, and the entry may not be left holding a text
  // that its store refused.
  entries[0].store = [](const std::string&) { throw std::runtime_error("disk full"); };
  // Four letters fill the four cells, so the t already leaves the entry and calls the store. The
  // exception comes before Enter is read.
  backend.text("lost").key(key::kEnter);
  EXPECT_THROW(editFields(console, entries), std::runtime_error);
  EXPECT_EQ(entries[0].text, "keep");
}

TEST_F(FieldEditorTest, StoredBytesShowAsTheyAreWhateverTheyAre) {
  // Control bytes land in cells as bytes; the terminal shows every byte as its glyph.
  const std::string stored("\x1b[2J\x07\xff", 6);
  // The picture changes nothing here, as the one letter is a capital already. The bytes 0x1b and
  // 0x07 come from the text and not from a key, so they neither end the edit nor ring the bell.
  std::vector<FieldEntry> entries = {entry(1, 0, 6, Picture::kUpper, stored)};
  backend.key(key::kEsc);
  edit(entries);
  expectSpans(console.screen(), {{1, 0, "", stored, true}}, "the stored bytes");
  EXPECT_EQ(backend.beepCount(), 0);
}

// The characters are codes of the same kind as keys, so a paste can hold kEnter, kTab or
// kUnholdable as well as plain letters. `cut` marks a paste that arrived incomplete.
Paste pasteOf(std::vector<int> characters, bool cut = false) {
  Paste paste;
  paste.characters = std::move(characters);
  paste.cut = cut;
  return paste;
}

// A paste into one entry of width 6 at 10,20, after some keys: the text it holds, the bells, and
// the column of the cursor just after the paste. The editor is ended by Ctrl-End afterwards.
TEST_F(FieldEditorTest, APasteGoesIntoTheEntryFromTheCursor) {
  using namespace key;
  // cursor_col is a screen column: the entry covers 20 to 25, so it is 20 plus the place in the
  // text and stops at 25 when the paste reaches the end.
  struct Row {
    const char* what;
    const char* initial;
    Picture picture;
    std::vector<int> keys;
    Paste paste;
    const char* expected;
    int bells;
    int cursor_col;
  };
  // Nine characters into six cells keep "abcdef" and ring once, not three times, for the three
  // left out. From the third cell, "abcd" fills up to the last one, and the line end, blank and
  // tab after it ring nothing, as they count as blanks. In "a b cx" the paste covers five cells
  // and the old sixth one stays.
  const Row rows[] = {
      {"one that fits", "", Picture::kAsIs, {}, pasteOf({'a', 'b', 'c'}), "abc   ", 0, 23},
      {"from the cursor, overwriting",
       "abcdef",
       Picture::kAsIs,
       {kRight},
       pasteOf({'X', 'Y'}),
       "aXYdef",
       0,
       23},
      {"too long: what does not fit is left out with one bell",
       "",
       Picture::kAsIs,
       {},
       pasteOf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}),
       "abcdef",
       1,
       25},
      {"line ends and tabs are blanks",
       "xxxxxx",
       Picture::kAsIs,
       {},
       pasteOf({'a', kEnter, 'b', kTab, 'c'}),
       "a b cx",
       0,
       25},
      {"through the entry's picture",
       "",
       Picture::kUpper,
       {},
       pasteOf({'a', typedCharacter(0x82), typedCharacter(0x18)}),
       "A\x90\x18   ",
       0,
       23},
      {"bytes that are no character are left out with the bell",
       "",
       Picture::kAsIs,
       {},
       pasteOf({'a', kUnholdable, 'b'}),
       "ab    ",
       1,
       22},
      {"characters the page lacks as their foldings",
       "",
       Picture::kAsIs,
       {},
       pasteOf({foreignCharacter(U'“'), 'a', foreignCharacter(U'Ł'), foreignCharacter(U'”')}),
       "\"aL\"  ",
       0,
       24},
      {"blanks past the end lose nothing",
       "",
       Picture::kAsIs,
       {kRight, kRight},
       pasteOf({'a', 'b', 'c', 'd', kEnter, ' ', kTab}),
       "  abcd",
       0,
       25},
      {"one the terminal cut short rings",
       "",
       Picture::kAsIs,
       {},
       pasteOf({'a'}, true),
       "a     ",
       1,
       21},
      {"an empty one changes nothing", "abc", Picture::kAsIs, {}, pasteOf({}), "abc   ", 0, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedBackend script;
    Console screen(script);
    screen.setColour("g/n,bg/n");
    std::vector<FieldEntry> entries = {entry(10, 20, 6, row.picture, row.initial)};
    for (int code : row.keys) script.key(code);
    script.paste(row.paste);
    // Queued between the paste and Ctrl-End, so it sees the entry still being edited. The bell is
    // counted after the editor has ended, which adds none of its own.
    script.check([&] {
      EXPECT_EQ(screen.cursor().row, 10);
      EXPECT_EQ(screen.cursor().col, row.cursor_col);
      expectSpans(screen.screen(),
                  {{10, 20, "bg/n", applyPicture(row.expected, row.picture), true}},
                  "the entry after the paste");
    });
    script.key(kCtrlEnd);
    EditOutcome outcome;
    ASSERT_NO_THROW(outcome = editFields(screen, entries)) << "the script ended first";
    EXPECT_EQ(entries[0].text, row.expected);
    EXPECT_EQ(script.beepCount(), row.bells);
    // Typing that fills the only entry would end the editor with kLeftLast. kSaved shows that a
    // paste filling it does not, and that Ctrl-End was still read.
    EXPECT_EQ(outcome.end, EditEnd::kSaved);
  }
}

// A paste of many lines stays in its entry: it neither moves on to the next entry nor ends the
// editor, and is stored when the entry is left, as typing is.
TEST_F(FieldEditorTest, APasteOfManyLinesNeverLeavesItsEntry) {
  std::vector<FieldEntry> entries = {entry(17, 15, 10, Picture::kUpper),
                                     entry(18, 15, 10, Picture::kUpper)};
  std::string lines;
  for (int i = 1; i <= 100; ++i) lines += "line " + std::to_string(i) + "\n";
  backend.paste(lines);
  expectCursorAt(17, 24, "on the last character of the first entry");
  backend.check([&] {
    expectSpans(console.screen(), {{17, 15, "bg/n", "LINE 1 LIN"}, {18, 15, "bg/n", "          "}},
                "the entries after the paste");
    EXPECT_EQ(backend.beepCount(), 1);
  });
  backend.paste(lines);  // a second paste: still there, one more bell
  expectCursorAt(17, 24, "still on the first entry");
  // The line ends in the pastes did not act as Enter, so it takes this real one to reach the
  // second entry, where the x goes.
  backend.key(key::kEnter).text("x").key(key::kCtrlEnd);
  const EditOutcome outcome = edit(entries);
  EXPECT_EQ(outcome.end, EditEnd::kSaved);
  EXPECT_EQ(entries[0].text, "LINE 1 LIL");
  EXPECT_EQ(entries[1].text, "X         ");
  EXPECT_EQ(backend.beepCount(), 2);
}

TEST(PictureTest, UpperCaseTouchesOnlyLetters) {
  EXPECT_EQ(applyPicture("az AZ 09 -*", Picture::kUpper), "AZ AZ 09 -*");
  // The page has no fixed distance between small letters and capitals: 0x81 goes up to 0x9a while
  // 0x87 goes down to 0x80. The shift that works for a to z cannot be used here.
  EXPECT_EQ(applyPicture("\x81\x82\x84\x86\x87\x91\x94\xa4", Picture::kUpper),
            "\x9a\x90\x8e\x8f\x80\x92\x99\xa5");
  // Small letters without a capital in the page, and every other byte, stay.
  EXPECT_EQ(applyPicture("\x83\x85\xe0\x18\x7f", Picture::kUpper), "\x83\x85\xe0\x18\x7f");
  EXPECT_EQ(applyPicture("mixed Case", Picture::kAsIs), "mixed Case");
}

}  // namespace
}  // namespace folian::video
