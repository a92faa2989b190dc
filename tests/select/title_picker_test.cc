/*
 * Drives the title picker with scripted keys and compares what it draws and hands over with
 * expected screens and values. Arrow moves and number widths are tested by giving TYPE_SEL a list
 * made in memory; reading titles, the pick and the way back to the type list go through GET_SEL or
 * DLISTCAT over a table on disk. Keys and checks are queued first and played in order once the run
 * begins, so a screen in mid-run has to be looked at from a queued check. HandOver stands in for
 * the form and keeps what it is given.
 */
#include "select/title_picker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "select/type_list.h"
#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "ui/screen_parts.h"
#include "video/key_codes.h"

namespace folian::select {
namespace {

using folian::testing::busyScreen;
using folian::testing::clearedWindow;
using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::joined;
using folian::testing::mainFrames;
using folian::testing::paint;
using folian::testing::rowFiveClock;
using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

const std::string kPrompt = "[ Enter <◄─┘> for Selection, <F1> for Help, <ESC> for Exit ]";

// Pads on the left and never cuts: 7 in width 3 becomes "  7", while 1200 in width 3 stays "1200".
// The comparison comes before the subtraction because both are unsigned and a negative difference
// would wrap to a huge count.
std::string right(std::size_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// "TITLE 1", "TITLE 2", ...: the titles the harness gives its records.
catalog::TitleList numberedTitles(std::size_t count) {
  // Record numbers equal places in the list here, so these titles cannot show a mix-up of the two;
  // the test with two DUNE records does that.
  catalog::TitleList titles;
  for (std::size_t n = 1; n <= count; ++n) {
    titles.add("TITLE " + std::to_string(n), static_cast<std::uint32_t>(n));
  }
  return titles;
}

// One title line of a list of up to 999 titles: the number in columns 2 to 4, "." in column 5,
// and from column 7 a blank and the title.
std::vector<Span> titleLine(int row, std::size_t number, const std::string& title) {
  return {{row, 2, "g/n", right(number, 3)}, {row, 5, "g/n", "."}, {row, 7, "bg/n", " " + title}};
}

// The page heading of row 5.
std::vector<Span> heading(const std::string& pageText, const std::string& type) {
  return {{5, 2, "gr+/n", pageText},
          {5, 22, "gr+/n", "List Of All Items for Type:"},
          {5, 50, "bg/n", type}};
}

// Where the picker stands: the page number of the heading and the line of the arrow.
struct Position {
  int page;
  int line;
  bool operator==(const Position&) const = default;
};

// Lets a failed EXPECT_EQ print the two positions in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "page " << p.page << ", line " << p.line;
}

// The page from the heading ("Page" and the number in 3 characters at 5,2) and the line of the
// only arrow on rows 7 to 22 (0 when there is none, -1 when there are several).
Position positionOn(const video::Console& console) {
  const video::Screen& screen = console.screen();
  Position p{std::stoi(screen.text(5, 6, 3)), 0};
  for (int line = 1; line <= 16; ++line) {
    // A second arrow turns the line to -1, and a third leaves it there. An old arrow that was not
    // wiped when it moved therefore fails a comparison instead of passing as the right line.
    if (screen.at(line + 6, 1).ch == 0x10) p.line = p.line == 0 ? line : -1;
  }
  return p;
}

// Records what the picker hands to the form.
struct HandOver {
  // The form keeps a pointer to this object, so it must outlive the run. RECTITLE is copied during
  // the call because the picker empties the session's own when it returns. Use whileOpen to look
  // at the screen as the form finds it, which no later check could see.
  int calls = 0;
  std::optional<forms::Pick> pick;
  std::string RECTITLE;
  std::function<void()> whileOpen;
  RecordsForm form() {
    return [this](ui::Session& session, const std::optional<forms::Pick>& p) {
      ++calls;
      pick = p;
      RECTITLE = session.vars.RECTITLE;
      if (whileOpen) whileOpen();
    };
  }
};

class TitlePickerTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs();
    backend.setTime(folian::testing::localTime(2026, 12, 22, 21, 30, 0));
    session.vars.DBNAM = "Regular";
    session.vars.SEL = 4;
  }

  // Expects the table open and TYPEREC set, which the tests do beforehand with
  // enterPickerFromTheTypeList.
  RunEnd runGetSel(HandOver& handOver) {
    return run([&](ui::Session& s) { GET_SEL(s, handOver.form()); });
  }

  // Runs TYPE_SEL on `titles` under the script.
  std::optional<PickerOutcome> runTypeSel(const catalog::TitleList& titles) {
    // Stays empty when the script runs out before TYPE_SEL returns, so tests that want an outcome
    // must queue a key that ends it.
    std::optional<PickerOutcome> outcome;
    run([&](ui::Session& s) { outcome = TYPE_SEL(s, titles); });
    return outcome;
  }
};

TEST_F(TitlePickerTest, SeventeenTitlesMakeTwoPagesTheSecondWithOneTitle) {
  addRecords("REGULAR", std::vector<std::string>(17, "NOVEL"));
  enterPickerFromTheTypeList("NOVEL");
  // Frames on an empty screen are all that may remain around the page. As whole screens are
  // compared, a stray cell anywhere fails the test.
  const video::Screen under = paint(video::Screen{}, mainFrames());
  std::vector<Span> firstPage = joined(clearedWindow(5, 1, 23, 78), {{24, 10, "gr+/n", kPrompt}});
  firstPage = joined(firstPage, heading("Page  1 of  2", "NOVEL"));
  for (int n = 1; n <= 16; ++n) {
    firstPage = joined(firstPage, titleLine(n + 6, n, "TITLE " + std::to_string(n)));
  }
  firstPage = joined(firstPage, joined({{7, 1, "gr+/n", "►"}}, rowFiveClock(" 9:30:00 pm")));
  backend.check([&] { expectScreen(console.screen(), paint(under, firstPage), "page 1"); });

  // Built from a cleared window with one title, so the other fifteen lines of page 1 have to be
  // gone, and the arrow is back on row 7.
  std::vector<Span> secondPage = joined(clearedWindow(5, 1, 23, 78), {{24, 10, "gr+/n", kPrompt}});
  secondPage = joined(secondPage, heading("Page  2 of  2", "NOVEL"));
  secondPage = joined(secondPage, titleLine(7, 17, "TITLE 17"));
  secondPage = joined(secondPage, joined({{7, 1, "gr+/n", "►"}}, rowFiveClock(" 9:30:00 pm")));
  backend.key(key::kPgDn).check([&] {
    expectScreen(console.screen(), paint(under, secondPage), "page 2");
  });
  HandOver handOver;
  EXPECT_EQ(runGetSel(handOver), RunEnd::kScriptExhausted);
}

// Keeps the first picture the program shows.
class FirstPictureBackend : public video::ScriptedBackend {
 public:
  std::optional<video::Screen> first;
  // The message is on the screen only until the titles have been read, before the picker asks for
  // a key, so it is caught as it is shown. Passing the call on keeps the scripted backend working
  // as usual.
  void present(const video::Screen& screen, const video::Cursor& cursor) override {
    if (!first) first = screen;
    ScriptedBackend::present(screen, cursor);
  }
};

TEST_F(TitlePickerTest, OneMomentPleaseAndThePromptAreShownWhileTheTitlesAreRead) {
  addRecords("REGULAR", {"NOVEL"});
  FirstPictureBackend shown;
  video::Console shownConsole(shown);
  video::VideoService shownVideo(shownConsole);
  data::Table shownTable(dir.path());
  ui::Session shownSession{shownConsole, shownVideo, shownTable, {}, {}};
  shownTable.open("REGULAR", {"RTYPE", "RTITLE"});
  shownSession.vars.TYPEREC = "NOVEL";
  // A screen full of other content shows both what the picker clears and what it leaves alone. No
  // key is scripted, so the run ends at the first wait for one.
  shownConsole.screen() = busyScreen();
  folian::testing::runScreen([&] { GET_SEL(shownSession, [](auto&, const auto&) {}); });
  ASSERT_TRUE(shown.first.has_value());
  expectScreen(*shown.first,
               paint(busyScreen(),
                     joined(clearedWindow(5, 1, 23, 78),
                            {{8, 30, "bg/n", "One Moment Please..."}, {24, 10, "gr+/n", kPrompt}})),
               "while the titles are read");
}

struct ArrowCase {
  std::size_t titles;
  std::vector<int> keys;
  Position expected;
};

// Every rule of the keys: the arrow on a page, the pages, and where the arrow lands.
TEST_F(TitlePickerTest, ArrowAndPagesFollowTheKeys) {
  const int Up = key::kUp, Down = key::kDown, PgUp = key::kPgUp, PgDn = key::kPgDn,
            Home = key::kHome, End = key::kEnd;
  const std::vector<int> down4 = {Down, Down, Down, Down};
  const auto then = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const ArrowCase cases[] = {
      // One page of 5 titles.
      {5, {}, {1, 1}},
      {5, {Down}, {1, 2}},
      {5, down4, {1, 5}},
      {5, then(down4, {Down}), {1, 1}},  // past the last title: the first
      {5, {Up}, {1, 1}},                 // before the first: stays
      {5, {Down, Down, PgUp}, {1, 3}},   // PgUp and PgDn change nothing
      {5, {Down, Down, PgDn}, {1, 3}},
      {5, {End}, {1, 5}},
      {5, {End, Home}, {1, 1}},
      {5, {Down, key::kLeft, key::kRight, 'x', key::kF2, key::kTab}, {1, 2}},  // ignored
      // Two pages: 16 and 1.
      {17, {PgDn}, {2, 1}},
      {17, {PgDn, Down}, {1, 1}},
      {17, {End}, {2, 1}},
      {17, {Up}, {2, 1}},
      // Three pages: 16, 16 and 8.
      {40, {PgDn}, {2, 1}},
      {40, then(down4, {PgDn}), {2, 1}},
      {40, {PgUp}, {3, 1}},
      {40, {PgDn, PgDn, PgDn}, {1, 1}},
      {40, {PgDn, Up}, {1, 1}},
      {40, {Up}, {3, 1}},
      {40, then(then(down4, down4), then(then(down4, {Down, Down, Down}), {})), {1, 16}},
      {40, then(then(down4, down4), then(down4, down4)), {2, 1}},
      {40, {End}, {3, 8}},
      {40, {End, Down}, {1, 1}},
      {40, {End, Up}, {3, 7}},
      {40, {PgUp, Down, End}, {3, 8}},  // on the last page already: no new page
      {40, {End, Home}, {1, 1}},
      {40, {PgDn, Down, Down, Home}, {1, 1}},
      {40, {PgDn, key::kLeft, key::kRight}, {2, 1}},
      // Twenty pages.
      {320, {End}, {20, 16}},
      {320, {PgUp}, {20, 1}},
      {320, {End, PgDn}, {1, 1}},
  };
  for (const ArrowCase& c : cases) {
    // A new harness for each case, since a finished run leaves its screen and arrow behind.
    folian::testing::ScreenHarness harness;
    harness.session.vars.TYPEREC = "NOVEL";
    const catalog::TitleList titles = numberedTitles(c.titles);
    for (int k : c.keys) harness.backend.key(k);
    std::string where = std::to_string(c.titles) + " titles, keys";
    for (int k : c.keys) where += " " + std::to_string(k);
    harness.backend.check([&] { EXPECT_EQ(positionOn(harness.console), c.expected) << where; });
    harness.backend.key(key::kEnter);
    std::optional<PickerOutcome> outcome;
    harness.run([&](ui::Session& s) { outcome = TYPE_SEL(s, titles); });
    ASSERT_TRUE(outcome.has_value()) << where;
    EXPECT_EQ(outcome->end, PickerOutcome::End::kPicked) << where;
    EXPECT_EQ(outcome->INDX, static_cast<std::size_t>((c.expected.page - 1) * 16 + c.expected.line))
        << where;
  }
}

TEST_F(TitlePickerTest, PageHeadingsAndTheLastOfTwentyPages) {
  addRecords("REGULAR", std::vector<std::string>(320, "NOVEL"));
  enterPickerFromTheTypeList("NOVEL");
  backend.key(key::kPgDn).check([&] {
    expectSpans(console.screen(), heading("Page  2 of 20", "NOVEL"), "page 2");
    expectSpans(console.screen(), titleLine(7, 17, "TITLE 17"), "page 2");
  });
  backend.key(key::kEnd).check([&] {
    expectSpans(console.screen(), heading("Page 20 of 20", "NOVEL"), "last page");
    expectSpans(console.screen(),
                joined(titleLine(7, 305, "TITLE 305"), titleLine(22, 320, "TITLE 320")),
                "last page");
    EXPECT_EQ(positionOn(console), (Position{20, 16}));
  });
  HandOver handOver;
  runGetSel(handOver);
}

// Records of three types share one list, and the heading says "All Types" for "*". With these
// titles the order by title is also the order of entry.
TEST_F(TitlePickerTest, AllTypesListsEveryRecordInTitleOrder) {
  addRecords("REGULAR", {"NOVEL", "TEXT", "POETRY", "NOVEL"});
  enterPickerFromTheTypeList("*");
  backend.check([&] {
    expectSpans(console.screen(),
                joined(joined(heading("Page  1 of  1", "All Types"), titleLine(7, 1, "TITLE 1")),
                       joined(joined(titleLine(8, 2, "TITLE 2"), titleLine(9, 3, "TITLE 3")),
                              titleLine(10, 4, "TITLE 4"))),
                "all types");
    expectSpans(console.screen(), clearedWindow(11, 1, 11, 78), "below the last title");
  });
  HandOver handOver;
  runGetSel(handOver);
}

// Beyond 999 titles each number takes the width of the largest; beyond 999 pages the page numbers
// take as many characters as the page count needs.
TEST_F(TitlePickerTest, MoreThan999TitlesWidenTheNumbers) {
  session.vars.TYPEREC = "TEXT";
  // 1200 titles make 75 pages and need four digits, so the numbers fill columns 2 to 5 and the
  // point and the title move one column to the right.
  const catalog::TitleList titles = numberedTitles(1200);
  backend.check([&] {
    expectSpans(console.screen(),
                joined(heading("Page  1 of 75", "TEXT"),
                       {{7, 2, "g/n", "   1"}, {7, 6, "g/n", "."}, {7, 7, "bg/n", " TITLE 1"}}),
                "first page");
  });
  // Six pages on from page 1 is page 7, which starts with title 6 * 16 + 1 = 97.
  for (int i = 0; i < 6; ++i) backend.key(key::kPgDn);
  backend.check([&] {
    expectSpans(console.screen(), {{7, 2, "g/n", "  97."}, {7, 7, "bg/n", " TITLE 97"}}, "page 7");
  });
  backend.key(key::kEnd).check([&] {
    expectSpans(
        console.screen(),
        joined(heading("Page 75 of 75", "TEXT"),
               {{22, 2, "g/n", "1200"}, {22, 6, "g/n", "."}, {22, 7, "bg/n", " TITLE 1200"}}),
        "last page");
  });
  backend.key(key::kEnter);
  const auto outcome = runTypeSel(titles);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->INDX, 1200u);

  folian::testing::ScreenHarness big;
  big.session.vars.TYPEREC = "*";
  // 16000 titles at 16 a page make exactly 1000 pages. The page numbers grow to four characters
  // and use up the blank after "Page" and "of", while the five-digit title numbers push the point
  // to column 7. positionOn reads three characters of the page number and would see 100 here, so
  // the spans are compared instead.
  const catalog::TitleList many = numberedTitles(16000);
  big.backend.check([&] {
    expectSpans(big.console.screen(),
                joined(heading("Page   1 of1000", "All Types"),
                       {{7, 2, "g/n", "    1"}, {7, 7, "g/n", "."}, {7, 8, "bg/n", " TITLE 1"}}),
                "1000 pages");
  });
  big.backend.key(key::kEnd).check([&] {
    expectSpans(big.console.screen(),
                {{5, 2, "gr+/n", "Page1000 of1000"},
                 {22, 2, "g/n", "16000."},
                 {22, 8, "bg/n", " TITLE 16000"}},
                "1000 pages, the last");
  });
  big.run([&](ui::Session& s) { TYPE_SEL(s, many); });
}

// Titles are written as their stored bytes, each one cell, cut at column 78 so the frame stays.
TEST_F(TitlePickerTest, TitlesShowTheirStoredBytesCutAtColumn78) {
  catalog::TitleList titles;
  // The length is given because a string made from the bare literal would stop at the zero byte.
  // The 12 bytes must fill columns 8 to 19, with the escape, the bell and the zero byte each
  // taking a cell and having no effect on the screen.
  const std::string controls = std::string("\x1b[31mRED\x07\xe9\xff\x00Z", 12);
  // 71 of the 100 characters fit between columns 8 and 78: all 60 L and 11 M. The rest must
  // neither overwrite the frame in column 79 nor run on into row 9, which is why both are checked.
  const std::string longTitle = std::string(60, 'L') + std::string(40, 'M');
  titles.add(controls, 1);
  titles.add(longTitle, 2);
  session.vars.TYPEREC = "NOVEL";
  console.screen() = paint(video::Screen{}, mainFrames());
  backend.check([&] {
    expectSpans(console.screen(),
                {{7, 8, "bg/n", controls, true},
                 {7, 20, "w/n", std::string(58, ' ')},
                 {8, 8, "bg/n", longTitle.substr(0, 71)},
                 {8, 79, "gr+/n", "║"},
                 {9, 0, "gr+/n", "║"},
                 {9, 1, "w/n", std::string(78, ' ')}},
                "stored bytes");
  });
  runTypeSel(titles);

  folian::testing::ScreenHarness wide;
  wide.session.vars.TYPEREC = "NOVEL";
  catalog::TitleList many = numberedTitles(99999);
  // The title number 100000 has six digits, so the point stands in column 8 and the title starts
  // in column 10, leaving 69 cells. Being last on page 6250, it stands on row 22.
  many.add(longTitle, 100000);
  wide.console.screen() = paint(video::Screen{}, mainFrames());
  wide.backend.key(key::kEnd).check([&] {
    expectSpans(wide.console.screen(),
                {{22, 2, "g/n", "100000"},
                 {22, 8, "g/n", "."},
                 {22, 9, "bg/n", " " + longTitle.substr(0, 69)},
                 {22, 79, "gr+/n", "║"}},
                "six-digit numbers");
  });
  wide.run([&](ui::Session& s) { TYPE_SEL(s, many); });
}

// The number beside the title under the arrow is the one handed over, with the record the title
// was read from, even where two records share a title.
TEST_F(TitlePickerTest, ThePickNamesTheRecordOfTheTitleUnderTheArrow) {
  addRecords("REGULAR", {"NOVEL", "NOVEL", "NOVEL"});
  {
    // The harness named the records "TITLE 1" to "TITLE 3"; they are renamed with both indexes
    // open so that the order by title follows the new names. The block ends the table's life
    // before its files are copied below.
    data::Table t(dir.path());
    t.open("REGULAR", {"RTYPE", "RTITLE"});
    for (auto [record, title] : {std::pair{1u, "DUNE"}, {2u, "EMMA"}, {3u, "DUNE"}}) {
      t.goRecord(record);
      t.replace(catalog::kTitle, title);
    }
  }
  struct Case {
    const char* TYPEREC;
    std::vector<int> keys;
    std::uint32_t record;
  } cases[] = {
      {"NOVEL", {key::kDown, key::kDown}, 3},  // type order: DUNE 1, EMMA 2, DUNE 3
      {"NOVEL", {}, 1},
      {"*", {key::kDown}, 3},  // title order: DUNE 1, DUNE 3, EMMA 2
      {"*", {key::kEnd}, 2},
  };
  for (const Case& c : cases) {
    folian::testing::ScreenHarness harness;
    std::filesystem::copy(dir.path(), harness.dir.path(), std::filesystem::copy_options::recursive);
    harness.session.vars.DBNAM = "Regular";
    const bool all = std::string_view(c.TYPEREC) == "*";
    // The index named first goes with the order of the list: RTITLE for all types, RTYPE for a
    // single one. The expected records in the cases depend on it.
    harness.table.open("REGULAR", all ? std::vector<std::string>{"RTITLE", "RTYPE"}
                                      : std::vector<std::string>{"RTYPE", "RTITLE"});
    harness.session.vars.TYPEREC = c.TYPEREC;
    for (int k : c.keys) harness.backend.key(k);
    harness.backend.key(key::kEnter);
    HandOver handOver;
    EXPECT_EQ(harness.run([&](ui::Session& s) { GET_SEL(s, handOver.form()); }), RunEnd::kReturned);
    ASSERT_EQ(handOver.calls, 1);
    ASSERT_TRUE(handOver.pick.has_value());
    EXPECT_EQ(handOver.pick->record, c.record) << c.TYPEREC << " " << c.keys.size();
    const std::string stored = c.record == 2 ? "EMMA" : "DUNE";
    // The title is handed over at its full stored width, 4 + 60 = 64 characters, so code that
    // compares it with a plain name has to allow for the blanks.
    EXPECT_EQ(handOver.pick->title, stored + std::string(60, ' ')) << "with its trailing blanks";
    EXPECT_EQ(handOver.RECTITLE, handOver.pick->title);
    EXPECT_EQ(harness.session.vars.RECTITLE, "") << "released when the picker returns";
  }
}

TEST_F(TitlePickerTest, EmptyListWritesItsLineOutputAndHandsNothingOver) {
  addRecords("REGULAR", {"NOVEL"});
  enterPickerFromTheTypeList("FICTION");
  HandOver handOver;
  // Looked at from inside the form, because with an empty list the picker goes straight on to it
  // and never waits for a key at which a queued check could run.
  handOver.whileOpen = [&] {
    // The line output scrolled the screen up one row: the prompt now stands on row 23.
    expectSpans(console.screen(),
                {{23, 10, "gr+/n", kPrompt},
                 {24, 0, "gr+/n", " FL=   1, NL=  0"},
                 {24, 16, "w/n", std::string(64, ' ')},
                 {3, 0, "gr+/n", "╠"}},
                "empty list");
  };
  EXPECT_EQ(runGetSel(handOver), RunEnd::kReturned) << "no key is awaited";
  EXPECT_EQ(handOver.calls, 1);
  EXPECT_FALSE(handOver.pick.has_value());
  EXPECT_EQ(handOver.RECTITLE, "  ");

  folian::testing::ScreenHarness empty;
  const auto outcome = [&] {
    std::optional<PickerOutcome> o;
    empty.run([&](ui::Session& s) { o = TYPE_SEL(s, catalog::TitleList{}); });
    return o;
  }();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->end, PickerOutcome::End::kEmpty);
  // INDX is 1 even with no titles, so it does not tell an empty list from a pick of the first one.
  // Look at end before using it.
  EXPECT_EQ(outcome->INDX, 1u);
}

TEST_F(TitlePickerTest, EscPutsBackTheTypeListWithTheFramesBottomLineWhole) {
  addRecords("REGULAR", std::vector<std::string>(20, "NOVEL"));
  session.vars.SEL = 2;
  video::Screen list;
  backend.check([&] { list = console.screen(); });
  // The list is compared after moves that drew another page and another arrow, so the type list
  // must come back from what was saved before the picker opened, whatever was drawn since. The
  // script running out then shows that Esc closed the picker and not the type list.
  backend.key(key::kEnter).key(key::kPgDn).key(key::kDown).key(key::kEsc).check([&] {
    expectScreen(console.screen(), list, "the list after Esc in the picker");
  });
  EXPECT_EQ(run([](ui::Session& s) { DLISTCAT(s); }), RunEnd::kScriptExhausted);

  // With nothing saved (a help screen emptied the buffer) the frame's bottom line is whole all
  // the same.
  HandOver handOver;
  folian::testing::ScreenHarness again;
  std::filesystem::copy(dir.path(), again.dir.path(), std::filesystem::copy_options::recursive);
  again.table.open("REGULAR", {"RTYPE", "RTITLE"});
  again.session.vars.TYPEREC = "NOVEL";
  again.console.screen() = paint(video::Screen{}, mainFrames());
  again.backend.key(key::kEsc);
  EXPECT_EQ(again.run([&](ui::Session& s) { GET_SEL(s, handOver.form()); }), RunEnd::kReturned);
  expectScreen(again.console.screen(), paint(video::Screen{}, mainFrames()), "nothing saved");
  // Esc does not call the form at all, unlike an empty list, which calls it once with no pick.
  EXPECT_EQ(handOver.calls, 0);
}

TEST_F(TitlePickerTest, F1ShowsTheGeneralInstructionsAndThePageComesBackAsItWas) {
  addRecords("REGULAR", std::vector<std::string>(20, "NOVEL"));
  enterPickerFromTheTypeList("NOVEL");
  video::Screen page;
  backend.key(key::kDown).key(key::kDown).check([&] { page = console.screen(); });
  backend.key(key::kF1).check([&] {
    expectSpans(console.screen(), {{6, 30, "bg/n", "GENERAL INTRUCTIONS"}}, "the help");
  });
  backend.key(key::kEsc).check([&] {
    expectScreen(console.screen(), page, "after the help");
    EXPECT_EQ(positionOn(console), (Position{1, 3}));
  });
  backend.key(key::kEnter);
  HandOver handOver;
  EXPECT_EQ(runGetSel(handOver), RunEnd::kReturned) << "the help's key did not leave the picker";
  ASSERT_TRUE(handOver.pick.has_value());
  EXPECT_EQ(handOver.pick->record, 3u);
}

TEST_F(TitlePickerTest, ClockRunsWhileWaiting) {
  session.vars.TYPEREC = "NOVEL";
  const catalog::TitleList titles = numberedTitles(3);
  backend.check([&] { expectSpans(console.screen(), rowFiveClock(" 9:30:00 pm"), "first"); });
  // Two seconds pass with no key pressed, so the clock has to be redrawn by the wait itself.
  backend.idle(2);
  backend.check([&] { expectSpans(console.screen(), rowFiveClock(" 9:30:02 pm"), "later"); });
  runTypeSel(titles);
}

}  // namespace
}  // namespace folian::select
