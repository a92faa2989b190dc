// Jumping by typing and finding by words in the title picker, in every mode and list, with the
// rows the picker keeps around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "forms/records.h"
#include "select/title_picker.h"
#include "support/find_cases.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "video/key_codes.h"

namespace folian::select {
namespace {

using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::mainFrames;
using folian::testing::paint;
using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

const std::string kPrompt = "[ Enter <◄─┘> for Selection, <F1> for Help, <ESC> for Exit ]";

// The keys a user types for a UTF-8 text: a character the page holds as its key, one it lacks
// as itself.
std::vector<int> keysFor(std::string_view utf8) {
  std::vector<int> keys;
  // The loop has no step of its own: decodeUtf8 moves pos past the character it reads. Malformed
  // text makes value() throw, so it fails the test instead of scripting a wrong key.
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = text::decodeUtf8(utf8, pos).value();
    const std::optional<std::uint8_t> byte = text::unicodeToCp437(c);
    keys.push_back(byte ? key::typedCharacter(*byte) : key::foreignCharacter(c));
  }
  return keys;
}

struct Book {
  std::string title;  // code page 437
  std::string author;
  std::string type = "NOVEL";
};

// Row 23 as the jump shows it.
std::vector<Span> jumpLine(const std::string& jump, bool found = true) {
  // Text and padding together fill the 71 cells from column 8 to 78. For "ss" with no match, 2 +
  // 22 = 24 characters end in column 31 and 47 blanks follow from column 32. One byte must be one
  // cell, and the text must not exceed 71 bytes, or the unsigned subtraction wraps round.
  std::string shown = jump + (found ? "" : "  (no title begins so)");
  return {{23, 1, "w/n", " "},
          {23, 2, "gr+/n", "Jump:"},
          {23, 7, "w/n", " "},
          {23, 8, "bg/n", shown, true},
          {23, 8 + static_cast<int>(shown.size()), "w/n",
           std::string(static_cast<std::size_t>(71 - shown.size()), ' ')}};
}

const std::vector<Span> kBlankLine23 = folian::testing::clearedWindow(23, 1, 23, 78);

// Each test queues keys, pauses and checks on the backend and then calls runPicker, which plays
// them in that order. A check thus runs well after the line that queued it, and what it captures
// by reference, such as a saved screen, must still be alive during the run.
class TitleFindTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 22, 21, 30, 0));
    session.vars.DBNAM = "Regular";
    session.vars.SEL = 4;
    session.video.CURSOFF();  // as the program runs: the cursor hidden
  }

  void addBooks(const std::vector<Book>& books) {
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    for (const Book& book : books) {
      table.appendRecord({{catalog::kTitle, book.title},
                          {catalog::kAuthor, book.author},
                          {catalog::kType, book.type}});
    }
    table.close();
  }

  void type(std::string_view utf8) {
    for (const int code : keysFor(utf8)) backend.key(code);
  }

  // Runs the picker with a stand-in form that keeps the pick.
  std::optional<forms::Pick> runPicker() {
    // Stays empty both when the picker leaves without calling the form and when the form is called
    // with no pick. The form returns at once, so nothing is asked of the script after a pick.
    std::optional<forms::Pick> picked;
    run([&](ui::Session& s) {
      GET_SEL(s, [&](ui::Session&, const std::optional<forms::Pick>& pick) { picked = pick; });
    });
    return picked;
  }

  // The line of the arrow (1 to 16) and the page number of the heading.
  std::pair<int, int> arrow() const {
    int line = 0;
    for (int l = 1; l <= 16; ++l) {
      if (console.screen().at(l + 6, 1).ch == 0x10) line = l;
    }
    return {std::stoi(console.screen().text(5, 6, 3)), line};
  }

  void expectArrow(int page, int line, const std::string& what) {
    // Captures by value, since the arguments are gone by the time the check runs.
    backend.check([=, this] { EXPECT_EQ(arrow(), std::make_pair(page, line)) << what; });
  }
};

// "*" lists in title order: BOB, SALT ROAD, SALTWATER, SAND, emma, ÉLAN.
const std::vector<Book> kJumpBooks = {
    {"SALT ROAD", "A"}, {"SALTWATER", "B"}, {"SAND", "C"},
    {"\x90LAN", "D"},   {"emma", "E"},      {"BOB", "F", "TEXT"},
};

TEST_F(TitleFindTest, OneKeyJumpsToTheFirstTitleBeginningWithIt) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  backend.text("s").check([&] {
    EXPECT_EQ(arrow(), std::make_pair(1, 2));
    expectSpans(console.screen(), jumpLine("s"), "the jump text on row 23");
    expectSpans(console.screen(), {{24, 10, "gr+/n", kPrompt}}, "the prompt of row 24 stays");
  });
  runPicker();
}

TEST_F(TitleFindTest, SeveralKeysMakeOneJumpTextThatGrowsFromTheTitleUnderTheArrow) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  backend.text("sa");
  expectArrow(1, 2, "SA: still SALT ROAD");
  backend.text("n").check([&] {
    EXPECT_EQ(arrow(), std::make_pair(1, 4)) << "SAN: SAND";
    expectSpans(console.screen(), jumpLine("san"), "the whole jump text");
  });
  runPicker();
}

TEST_F(TitleFindTest, APauseStartsANewJumpTextFromTheTitleAfterTheArrow) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  backend.text("s").advance(1).check([&] {
    expectSpans(console.screen(), kBlankLine23, "the jump text cleared after the pause");
  });
  backend.text("s");
  expectArrow(1, 3, "a new S: the next title beginning with S");
  backend.text("s");
  expectArrow(1, 3, "SS, no pause: no title begins so, the arrow stays");
  backend.check([&] {
    expectSpans(console.screen(), jumpLine("ss", false), "said on row 23");
    EXPECT_EQ(backend.beepCount(), 0) << "no bell";
  });
  runPicker();
}

TEST_F(TitleFindTest, AKeyWithAMeaningEndsTheJumpText) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  backend.text("s").key(key::kDown).check([&] {
    EXPECT_EQ(arrow(), std::make_pair(1, 3));
    expectSpans(console.screen(), kBlankLine23, "the jump text gone");
  });
  backend.text("s");
  expectArrow(1, 4, "a new jump text from the title after the arrow: SAND");
  runPicker();
}

TEST_F(TitleFindTest, NoTitleBeginsSoTheArrowStaysAndNoBoxComes) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  video::Screen before;
  backend.key(key::kDown).check([&] { before = console.screen(); });
  backend.text("q").check([&] {
    expectScreen(console.screen(), paint(before, jumpLine("q", false)),
                 "only row 23 changed: no box");
    EXPECT_EQ(backend.beepCount(), 0);
  });
  runPicker();
}

TEST_F(TitleFindTest, TheJumpWrapsRoundAndIgnoresCaseAndAccents) {
  addBooks(kJumpBooks);
  enterPickerFromTheTypeList("*");
  backend.text("e");
  expectArrow(1, 5, "e: emma");
  backend.advance(1).text("e");
  expectArrow(1, 6, "e again: ÉLAN, stored with its accent");
  backend.advance(1).text("E");
  expectArrow(1, 5, "E past the last title: round to emma");
  backend.advance(1).key(key::typedCharacter(0x82));  // é
  expectArrow(1, 6, "é typed: ÉLAN");
  backend.advance(1).text("b");
  expectArrow(1, 1, "b: round to BOB");
  runPicker();
}

// A single type's list stands in entry order: the jump looks through it, across pages.
TEST_F(TitleFindTest, AJumpTurnsToThePageOfItsTitle) {
  std::vector<Book> books;
  for (int n = 1; n <= 39; ++n) books.push_back({"A" + std::to_string(n), "X"});
  books.push_back({"ZEBRA", "X"});
  addBooks(books);
  enterPickerFromTheTypeList("NOVEL");
  backend.text("z").check([&] {
    EXPECT_EQ(arrow(), std::make_pair(3, 8));
    expectSpans(
        console.screen(),
        joined({{5, 2, "gr+/n", "Page  3 of  3"}, {14, 7, "bg/n", " ZEBRA"}}, jumpLine("z")),
        "the last page, the jump text drawn again with it");
  });
  // The two keys are two searches: "a" goes round from ZEBRA to A1, then "a3" starts at A1 itself
  // and passes A2. A30 to A39 fit as well but stand further down.
  backend.advance(1).text("a3");
  expectArrow(1, 3, "A3, round to the first page");
  runPicker();
}

// Twenty of forty books are SMITH's.
std::vector<Book> fortyBooks() {
  // The even numbers are SMITH's, so title k of the list found is BOOK 2k: number 17 is BOOK 34.
  std::vector<Book> books;
  for (int n = 1; n <= 40; ++n) {
    books.push_back({"BOOK " + std::to_string(n), n % 2 == 0 ? "JOHN SMITH" : "ANN JONES"});
  }
  return books;
}

TEST_F(TitleFindTest, TheFindPromptTakesWordsOnRow23) {
  addBooks(fortyBooks());
  enterPickerFromTheTypeList("NOVEL");
  // The slash opens the prompt instead of joining a jump text. The entry is 46 cells wide, columns
  // 8 to 53, and the cursor waits in column 10, right after the two letters.
  backend.text("/sm").check([&] {
    expectSpans(console.screen(),
                {{23, 1, "w/n", " "},
                 {23, 2, "gr+/n", "Find:"},
                 {23, 7, "w/n", " "},
                 {23, 8, "n/w", "sm" + std::string(44, ' ')},
                 {23, 54, "w/n", " "},
                 {23, 55, "gr+/n", "<◄─┘> Find  <ESC> Close"},
                 {24, 10, "gr+/n", kPrompt}},
                "the prompt");
    EXPECT_EQ(console.cursor().row, 23);
    EXPECT_EQ(console.cursor().col, 10);
    EXPECT_EQ(session.video.cursorState().visible, 1) << "the cursor shown in the entry";
  });
  runPicker();
}

TEST_F(TitleFindTest, EscAndEnterOnNothingCloseThePromptChangingNothing) {
  addBooks(fortyBooks());
  enterPickerFromTheTypeList("NOVEL");
  video::Screen before;
  backend.key(key::kPgDn).key(key::kDown).check([&] { before = console.screen(); });
  backend.text("/smi").key(key::kEsc).check([&] {
    expectScreen(console.screen(), before, "after Esc");
    EXPECT_EQ(session.video.cursorState().visible, 0) << "the cursor hidden again";
    // The colour for later writing cannot be seen on the screen, so comparing screens would not
    // tell whether the prompt put it back.
    EXPECT_EQ(console.colour().enhanced, 0x70) << "the colours as they were";
  });
  backend.text("/").key(key::kEnter).check([&] {
    expectScreen(console.screen(), before, "after Enter on nothing");
  });
  backend.text("/   ").key(key::kEnter).check([&] {
    expectScreen(console.screen(), before, "after Enter on blanks");
  });
  runPicker();
}

TEST_F(TitleFindTest, AFindThatMatchesNothingSaysSoUntilTheNextKey) {
  addBooks(fortyBooks());
  enterPickerFromTheTypeList("NOVEL");
  video::Screen before;
  backend.key(key::kDown).check([&] { before = console.screen(); });
  // Twenty authors are SMITH, yet nothing is found: a word that fits does not make up for "xyz",
  // which does not. The two blanks typed between the words are shown as one. The message takes 29
  // cells from column 2, and 48 blanks clear the row to column 78.
  backend.text("/xyz  smith").key(key::kEnter).check([&] {
    const std::string said = "Nothing found for \"xyz smith\"";
    expectScreen(console.screen(),
                 paint(before, {{23, 2, "bg/n", said},
                                {23, 2 + static_cast<int>(said.size()), "w/n",
                                 std::string(77 - said.size(), ' ')}}),
                 "the list as it was, the words named on row 23");
  });
  backend.key(key::kDown).check([&] {
    expectSpans(console.screen(), kBlankLine23, "gone with the next key");
    EXPECT_EQ(arrow(), std::make_pair(1, 3)) << "which acted as ever";
  });
  runPicker();
}

// Twenty found, in the list's order, numbered from 1, over two pages; Esc brings the whole list
// back with the arrow where it was.
TEST_F(TitleFindTest, AFoundListPagesAndEscBringsTheWholeListBack) {
  addBooks(fortyBooks());
  enterPickerFromTheTypeList("NOVEL");
  video::Screen before;
  backend.key(key::kPgDn).key(key::kDown).key(key::kDown).check([&] { before = console.screen(); });
  backend.text("/smith").key(key::kEnter).check([&] {
    std::vector<Span> page =
        joined(folian::testing::clearedWindow(5, 1, 23, 78), {{5, 2, "gr+/n", "Page  1 of  2"},
                                                              {5, 22, "gr+/n", "Found 20 for"},
                                                              {5, 35, "bg/n", "\"smith\""},
                                                              {7, 1, "gr+/n", "►"},
                                                              {24, 10, "gr+/n", kPrompt}});
    // The numbers count places in the found list, not records: row 22 shows 16 beside BOOK 32.
    for (int n = 1; n <= 16; ++n) {
      const std::string number = n < 10 ? "  " + std::to_string(n) : " " + std::to_string(n);
      page = joined(page, {{n + 6, 2, "g/n", number},
                           {n + 6, 5, "g/n", "."},
                           {n + 6, 7, "bg/n", " BOOK " + std::to_string(2 * n)}});
    }
    page = joined(page, folian::testing::rowFiveClock(" 9:30:00 pm"));
    expectScreen(console.screen(), paint(paint(video::Screen{}, mainFrames()), page),
                 "the first page found");
  });
  backend.key(key::kPgDn).check([&] {
    expectSpans(console.screen(),
                {{5, 2, "gr+/n", "Page  2 of  2"},
                 {7, 2, "g/n", " 17"},
                 {7, 7, "bg/n", " BOOK 34"},
                 {10, 7, "bg/n", " BOOK 40"},
                 {11, 1, "w/n", std::string(78, ' ')}},
                "the second page found");
  });
  video::Screen secondPage;
  // The check is queued before F1, so it saves the page without the help. The x must do no more
  // than close the help; if it also reached the list it would start a jump text, and row 23 would
  // differ.
  backend.check([&] { secondPage = console.screen(); }).key(key::kF1).text("x").check([&] {
    expectScreen(console.screen(), secondPage, "F1 in a found list: the page as it was after");
  });
  backend.text("b");
  expectArrow(2, 2, "the jump in a found list: its next title beginning with B");
  backend.advance(1).key(key::kEsc).check([&] {
    // The page drawn afresh: the blanks the arrow left on lines 1 and 2 are cleared ones now,
    // and the clock has moved with the pause.
    expectScreen(console.screen(),
                 paint(before, joined({{7, 1, "w/n", " "}, {8, 1, "w/n", " "}},
                                      folian::testing::rowFiveClock(" 9:30:01 pm"))),
                 "the whole list, the arrow where it was");
  });
  backend.key(key::kEsc);
  EXPECT_EQ(runPicker(), std::nullopt) << "Esc there leaves the picker";
}

// However few were found, Esc puts the arrow back on the line it stood on.
TEST_F(TitleFindTest, EscFromAShortFoundListPutsTheArrowBackOnItsLine) {
  addBooks(fortyBooks());
  enterPickerFromTheTypeList("NOVEL");
  backend.key(key::kDown).key(key::kDown).key(key::kDown).key(key::kDown);
  // BOOK 17, 27 and 37 are not found, so "7" does not match in the middle of a number.
  backend.text("/book 7").key(key::kEnter);
  expectArrow(1, 1, "one found");
  backend.key(key::kEsc);
  expectArrow(1, 5, "back on line 5 of page 1");
  runPicker();
}

// Every mode and both kinds of list: the jump, the find, and a pick from the found list reaching
// the record it was found in, where two records share the title. The form of the mode then shows
// it exactly as after picking it with the arrow (its colours too): the find leaves no trace.
TEST_F(TitleFindTest, InEveryModeAPickFromAFoundListOpensTheRecordFound) {
  const std::vector<Book> books = {
      {"DUNE", "FRANK HERBERT"}, {"DUNE", "DAVID LYNCH"}, {"EMMA", "JANE AUSTEN"}};
  // The screen and colours the form of the mode leaves, once it waits for keys.
  struct Shown {
    video::Screen screen;
    video::Colour colour;
  };
  // Goes all the way to the form in a harness of its own, so that the two runs compared start from
  // the same state and differ only in how the title was reached. The harness ends with the call,
  // hence the copies in Shown.
  const auto formAfter = [&](int SEL, std::string_view TYPEREC, bool found) {
    folian::testing::ScreenHarness h;
    h.createCatalogs();
    h.backend.setTime(folian::testing::localTime(2026, 12, 22, 21, 30, 0));
    h.session.vars.DBNAM = "Regular";
    h.session.vars.SEL = SEL;
    h.table.open("REGULAR", {"RTYPE", "RTITLE"});
    for (const Book& b : books) {
      h.table.appendRecord(
          {{catalog::kTitle, b.title}, {catalog::kAuthor, b.author}, {catalog::kType, b.type}});
    }
    h.enterPickerFromTheTypeList(TYPEREC);
    if (!found) {
      h.backend.key(key::kDown);  // the second DUNE, in either order
    } else {
      h.backend.text("e").check([&] {
        expectSpans(h.console.screen(), joined({{9, 1, "gr+/n", "►"}}, jumpLine("e")), "EMMA");
      });
      h.backend.text("/lynch").key(key::kEnter).check([&] {
        expectSpans(h.console.screen(),
                    {{5, 2, "gr+/n", "Page  1 of  1"},
                     {5, 22, "gr+/n", "Found 1 for"},
                     {5, 34, "bg/n", "\"lynch\""},
                     {7, 1, "gr+/n", "►"},
                     {7, 2, "g/n", "  1"},
                     {7, 7, "bg/n", " DUNE"},
                     {8, 1, "w/n", std::string(78, ' ')},
                     {24, 10, "gr+/n", kPrompt}},
                    "one found");
      });
    }
    h.backend.key(key::kEnter);
    // With no form passed, GET_SEL opens the one that belongs to SEL, unlike in runPicker.
    h.run([&](ui::Session& s) { GET_SEL(s); });
    return Shown{h.console.screen(), h.console.colour()};
  };
  for (const int SEL : {2, 3, 4}) {
    for (const std::string_view TYPEREC : {"*", "NOVEL"}) {
      SCOPED_TRACE("SEL " + std::to_string(SEL) + ", " + std::string(TYPEREC));
      const Shown viaFind = formAfter(SEL, TYPEREC, true);
      // The form of the mode, its record window from row 15 (14 for the view form).
      const int top = SEL == 4 ? 14 : 15;
      // The title is the same in records 1 and 2, so the author is what tells them apart.
      expectSpans(viaFind.screen, {{top + 2, 15, "", "DUNE"}, {top + 3, 15, "", "DAVID LYNCH"}},
                  "the record found, not the first DUNE");
      const Shown viaArrow = formAfter(SEL, TYPEREC, false);
      expectScreen(viaFind.screen, viaArrow.screen, "the form as after a pick with the arrow");
      EXPECT_EQ(viaFind.colour, viaArrow.colour);
    }
  }
}

// The table of finds that folian-admin find is checked against, through the prompt.
TEST_F(TitleFindTest, FindsWhatTheTableOfFindsSays) {
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  folian::testing::addFindRecords(table);
  table.close();
  enterPickerFromTheTypeList("*");
  const auto& records = folian::testing::findRecordsTable();
  for (const folian::testing::FindCase& c : folian::testing::findCasesTable()) {
    backend.text("/");
    type(c.typed);
    backend.key(key::kEnter).check([&] {
      std::vector<int> found;
      for (int row = 7; row <= 22; ++row) {
        // The number is right-aligned in columns 2 to 4, so a line with a title has a digit in
        // column 4. One page is read, so a case can be checked for at most 16 finds.
        if (console.screen().at(row, 4).ch == ' ') continue;  // no number: no title
        for (std::size_t n = 0; n < records.size(); ++n) {
          const std::string& title = records[n].title;
          // The blank keeps a title from being counted where it is only the start of a longer
          // word, as "DUNE" would be in "DUNES".
          if (console.screen().text(row, 8, static_cast<int>(title.size() + 1)) == title + " ") {
            found.push_back(static_cast<int>(n) + 1);
          }
        }
      }
      // The rows come in title order but the table names record numbers, so c.records must be in
      // ascending order to match.
      std::sort(found.begin(), found.end());
      if (c.records.empty()) {
        EXPECT_EQ(console.screen().text(23, 2, 17), "Nothing found for") << c.what;
      } else {
        EXPECT_EQ(found, c.records) << c.what << ": " << c.typed;
      }
    });
    // After a find without a match the whole list is still up, and Esc there would leave the
    // picker with the remaining cases unplayed.
    if (!c.records.empty()) backend.key(key::kEsc);
  }
  runPicker();
}

}  // namespace
}  // namespace folian::select
