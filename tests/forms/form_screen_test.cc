// The screens of the record forms, cell by cell, written out from the record window's tables:
// the blacked-out rows, the label lines, the frame, captions and hints, for the window on row 15
// and on row 14; the not-found notice; the delete answer; the screen after each form.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "form_fixture.h"
#include "forms/add_form.h"
#include "forms/delete_form.h"
#include "forms/records.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "video/bios.h"

namespace folian::forms {
namespace {

using folian::testing::expectScreen;
using folian::testing::expectSpans;
using folian::testing::paint;
using folian::testing::repeated;
using folian::testing::Span;
using testing::FormTest;
using testing::padTo;
using testing::Record;
namespace key = video::key;

// Every label is 14 characters wide with its colon in column 13, so column 14 stays blank and the
// values start in column 15. The order, title to comments, is the one values() and the kDune lists
// follow.
const char* const kLabels[6] = {"        Title:", "       Author:", "         Type:",
                                "  Description:", "     Location:", "     Comments:"};
// Widths of the fields of the Regular table that folian-admin creates.
const int kWidths[6] = {64, 40, 14, 64, 30, 64};

// Rows 0 to top-1 blacked out, then the six label lines of a window standing at `top`.
std::vector<Span> blackOutAndLabels(int top) {
  std::vector<Span> spans;
  for (int row = 0; row < top; ++row) spans.push_back({row, 0, "n/n", repeated("█", 80)});
  for (int i = 0; i < 6; ++i) {
    spans.push_back({top + 2 + i, 0, "g/n", padTo(kLabels[i], 79) + "║"});
  }
  return spans;
}

// The frame from row top to top+9, drawn after the label lines, with its caption.
std::vector<Span> frameAndCaption(int top, const std::string& caption) {
  std::vector<Span> spans = {{top, 0, "gr+/n", "╔" + repeated("═", 78) + "╗"}};
  for (int row = top + 1; row < top + 9; ++row) {
    spans.push_back({row, 0, "gr+/n", "║"});
    spans.push_back({row, 79, "gr+/n", "║"});
  }
  spans.push_back({top + 9, 0, "gr+/n", "╚" + repeated("═", 78) + "╝"});
  spans.push_back({top, 2, "gr+/n", caption});
  return spans;
}

// The six values from column 15 of the label lines, each at its field's width, in bg/n.
std::vector<Span> values(int top, const std::vector<std::string>& shown) {
  std::vector<Span> spans;
  // padTo() both fills and cuts. A 64-wide field ends in column 15 + 64 - 1 = 78, the last one
  // inside the frame. The list must hold six values in label order.
  for (int i = 0; i < 6; ++i) {
    spans.push_back(
        {top + 2 + i, 15, "bg/n", padTo(shown[static_cast<std::size_t>(i)], kWidths[i]), true});
  }
  return spans;
}

std::vector<Span> join(std::initializer_list<std::vector<Span>> parts) {
  std::vector<Span> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The background expected where a form clears the screen first: change, delete and view are
// painted over it, the add form over the caller's screen.
const video::Screen kCleared;

// The record the change, delete and view forms open, in mixed case and with a byte that is a
// control code on a terminal.
const Record kDune = {{"TITLE", "Dune"},  {"AUTHOR", "herbert, frank"},
                      {"TYPE", "NOVEL"},  {"DESC", "desert planet \x1b[2J \x07 caf\x82"},
                      {"LOC", "shelf 3"}, {"COM", ""}};
const std::vector<std::string> kDuneAsStored = {
    "Dune", "herbert, frank", "NOVEL", "desert planet \x1b[2J \x07 caf\x82", "shelf 3", ""};
const std::vector<std::string> kDuneUpper = {
    "DUNE", "HERBERT, FRANK", "NOVEL", "DESERT PLANET \x1b[2J \x07 CAF\x90", "SHELF 3", ""};

class FormScreenTest : public FormTest {
 protected:
  void expectCursor(bool shown, int row, int col, const char* when) {
    EXPECT_EQ(!video::cursorHidden(console.cursor().shape), shown) << when;
    EXPECT_EQ(console.cursor().row, row) << when;
    EXPECT_EQ(console.cursor().col, col) << when;
  }

  // Needs enterFromTypeList() before the form: the caller's screen can come back only if it was
  // saved.
  void expectClosed(const char* form) {
    expectScreen(console.screen(), testing::callerScreen(), form);
    EXPECT_EQ(console.colour().standard, 0x02) << form << ": g/n stands after the closing";
    EXPECT_TRUE(video::cursorHidden(console.cursor().shape)) << form;
  }
};

// One form's screen while it waits: the window at `top` over what the form draws it on, the
// values, the caption and the hints, and where the cursor stands.
struct FormScreen {
  const char* what;
  int SEL;  // 1: the add form, run by the type list; 2 to 4: by RECORDS on the picked record
  int top;
  bool overCaller;  // drawn over the caller's screen, not over a cleared one
  std::vector<std::string> shown;
  std::vector<Span> underFrame;  // drawn before the frame
  const char* caption;
  std::vector<Span> hints;
  bool cursorShown;
  int cursorRow, cursorCol;
  int key;  // the key that leaves the form without a change
  friend void PrintTo(const FormScreen& form, std::ostream* out) { *out << form.what; }
};

class FormScreenCaseTest : public FormScreenTest,
                           public ::testing::WithParamInterface<FormScreen> {};

TEST_P(FormScreenCaseTest, TheWindowShowsTheRecordAndTheFormLeavesItAsItWas) {
  const FormScreen& form = GetParam();
  const std::uint32_t dune = addRecord(kDune);
  enterFromTypeList();
  session.vars.SEL = form.SEL;
  const std::vector<Span> window = join({
      blackOutAndLabels(form.top),
      values(form.top, form.shown),
      form.underFrame,
      frameAndCaption(form.top, form.caption),
      form.hints,
  });
  backend.check([&] {
    // Without a cleared screen the row below the caption keeps the caller's cells between the
    // frame's edges.
    expectScreen(console.screen(),
                 paint(form.overCaller ? testing::callerScreen() : kCleared, window), form.what);
    expectCursor(form.cursorShown, form.cursorRow, form.cursorCol, form.what);
  });
  backend.key(form.key);
  EXPECT_EQ(run([&](ui::Session& s) {
              if (form.SEL == 1) {
                ADDDOC(s);
              } else {
                RECORDS(s, pickOf(dune, "Dune"));
              }
            }),
            folian::testing::RunEnd::kReturned);
  expectClosed(form.what);
  EXPECT_EQ(records(), (std::map<std::uint32_t, Record>{{dune, stored(kDune)}}))
      << "nothing added, changed or deleted; shown upper-cased, stored as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormScreenCaseTest,
    ::testing::Values(
        FormScreen{.what = "add form on row 15 over the caller's screen",
                   .SEL = 1,
                   .top = 15,
                   .overCaller = true,
                   .shown = {"", "", "NOVEL", "", "", ""},
                   .underFrame = {{23, 0, "bg/n", std::string(79, ' ') + "║"}},
                   .caption = "[ Add a Record ]",
                   .hints = {{24, 44, "gr+/n", "[ Press <CTRL-END> <◄─┘> To Save ]"}},
                   .cursorShown = true,  // on the title
                   .cursorRow = 17,
                   .cursorCol = 15,
                   .key = key::kEsc},
        FormScreen{.what = "change form on row 15, every value upper-cased in its entry",
                   .SEL = 2,
                   .top = 15,
                   .overCaller = false,
                   .shown = kDuneUpper,
                   .underFrame = {},
                   .caption = "[ MODIFY a Record ]",
                   .hints = {{24, 44, "gr+/n", "[ Press <CTRL-END> <◄─┘> To Save ]"}},
                   .cursorShown = true,  // on the title
                   .cursorRow = 17,
                   .cursorCol = 15,
                   .key = key::kEsc},
        FormScreen{.what = "delete form on row 15, the values as stored, asking in yellow on red",
                   .SEL = 3,
                   .top = 15,
                   .overCaller = false,
                   .shown = kDuneAsStored,
                   .underFrame = {},
                   .caption = "[ DELETE a Record ]",
                   .hints = {{24, 41, "gr+/r", "[ Enter (Y) To Confirm Deletion ( ) ]"},
                             {24, 74, "gr+/n", "N"}},
                   .cursorShown = false,  // on the answer
                   .cursorRow = 24,
                   .cursorCol = 74,
                   .key = key::kEsc},
        FormScreen{.what = "view form on row 14, the values upper-cased and row 24 blank",
                   .SEL = 4,
                   .top = 14,
                   .overCaller = false,
                   .shown = kDuneUpper,
                   .underFrame = {},
                   .caption = "[ VIEW a Record ]",
                   .hints = {{23, 44, "gr+/n", "[ Press any key to continue......]"}},
                   .cursorShown = false,  // the output position on the new line
                   .cursorRow = 24,
                   .cursorCol = 0,
                   .key = 'x'}),
    [](const auto& info) { return "SEL" + std::to_string(info.param.SEL); });

TEST_F(FormScreenTest, AFieldWiderThanTheWindowIsShownInColumns15To78) {
  // A Regular table whose TITLE holds 100 characters, with its indexes rebuilt.
  const std::string longTitle = repeated("0123456789", 10);
  std::filesystem::remove(dir / "REGULAR.DBF");
  folian::testing::createTable(dir.path(), "REGULAR",
                               {{"TITLE", 'C', 100},
                                {"AUTHOR", 'C', 40},
                                {"TYPE", 'C', 14},
                                {"DESC", 'C', 64},
                                {"LOC", 'C', 30},
                                {"COM", 'C', 64}});
  admin::reindexCatalogs(dir.path());
  const std::uint32_t record = addRecord({{"TITLE", longTitle}, {"TYPE", "NOVEL"}});
  for (int SEL : {2, 3, 4}) {
    SCOPED_TRACE(SEL);
    session.vars.SEL = SEL;
    const int top = SEL == 4 ? 14 : 15;
    backend.check([&] {
      // Nothing ran on into the next row.
      expectSpans(console.screen(),
                  {{top + 2, 15, "bg/n", longTitle.substr(0, 64)},
                   {top + 2, 79, "gr+/n", "║"},
                   {top + 3, 1, "g/n", "      Author:"}},
                  "the title cut at the frame");
    });
    if (SEL == 2) {
      backend.key(key::kEnd);
      backend.check([&] {
        EXPECT_EQ(console.cursor().col, 78);
        expectSpans(console.screen(), {{top + 2, 15, "bg/n", longTitle.substr(36, 64)}},
                    "the entry scrolled sideways under the cursor");
      });
    }
    backend.key(key::kEsc);
    EXPECT_EQ(run([&](ui::Session& s) { RECORDS(s, pickOf(record, longTitle)); }),
              folian::testing::RunEnd::kReturned);
  }
}

TEST_F(FormScreenTest, NotFoundNoticeOverTheScreenThenTheFormCloses) {
  const std::uint32_t dune = addRecord(kDune);
  // The blanks are 34 wide and the texts 33, so column 55 keeps a w/n blank on rows 20 and 21; the
  // blanks therefore come first.
  const std::vector<Span> notice = {
      {8, 0, "gr+/n", "║"},
      {8, 1, "w/n", std::string(16, ' ')},
      {20, 22, "w/n", std::string(34, ' ')},
      {21, 22, "w/n", std::string(34, ' ')},
      {20, 22, "gr+/n", "There are no records of this type"},
      {21, 22, "gr+/n", "    Press any key to continue    "},
  };
  struct Case {
    const char* what;
    int SEL;
    std::optional<Pick> pick;
  };
  // Number and title must both match. The only record is dune, so dune + 1 is past the end; "Dun"
  // and "Dune II" show that neither a shorter nor a longer title passes for "Dune".
  const Case cases[] = {
      {"change, nothing picked", 2, std::nullopt},
      {"delete, nothing picked", 3, std::nullopt},
      {"view, nothing picked", 4, std::nullopt},
      {"change, a record that has gone", 2, Pick{"Dune", dune + 1}},
      {"delete, a record that holds another title now", 3, Pick{"Dun", dune}},
      {"view, a record that holds another title now", 4, Pick{"Dune II", dune}},
      {"view, record 0", 4, Pick{"  ", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enterFromTypeList();
    session.vars.SEL = c.SEL;
    backend.check([&] {
      expectScreen(console.screen(), paint(testing::callerScreen(), notice), c.what);
      EXPECT_EQ(console.cursor().row, 22) << "a new line after the notice";
      EXPECT_EQ(!video::cursorHidden(console.cursor().shape), c.SEL == 2)
          << "the change form shows the cursor first";
    });
    backend.key(key::kEnter);
    EXPECT_EQ(run([&](ui::Session& s) { RECORDS(s, c.pick); }), folian::testing::RunEnd::kReturned);
    expectClosed(c.what);
  }
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(FormScreenTest, WithNothingSavedTheClosingLeavesTheScreenCleared) {
  // F1 in the title picker saved and restored the screen itself, so the buffer is empty.
  const std::uint32_t dune = addRecord(kDune);
  // Put up without saveScreen(), unlike enterFromTypeList(), so there is nothing to restore, and
  // letters left standing would fail the comparison.
  console.screen() = testing::callerScreen();
  for (int SEL : {2, 3, 4}) {
    session.vars.SEL = SEL;
    backend.key(key::kEsc);
    run([&](ui::Session& s) { RECORDS(s, pickOf(dune, "Dune")); });
    expectScreen(console.screen(), kCleared, "after a form with nothing saved");
  }
  backend.key(key::kEsc);
  run(ADDDOC);
  expectScreen(console.screen(), kCleared, "after the add form with nothing saved");
}

// A script of keys for the delete form's answer, and whether it deletes.
struct DeleteAnswer {
  // Also the source of the test's name, so it must stay unique once its blanks are removed.
  const char* what;
  std::vector<int> keys;
  bool deletes;
  friend void PrintTo(const DeleteAnswer& answer, std::ostream* out) { *out << answer.what; }
};

class DeleteAnswerTest : public FormScreenTest,
                         public ::testing::WithParamInterface<DeleteAnswer> {};

TEST_P(DeleteAnswerTest, OnlyYDeletesAndOnlyThePickedRecord) {
  const std::uint32_t dune = addRecord(kDune);
  // A second record of the same type, so a delete that takes the wrong one shows in the titles.
  addRecord({{"TITLE", "Emma"}, {"TYPE", "NOVEL"}});
  enterFromTypeList();
  session.vars.SEL = 3;
  for (int code : GetParam().keys) backend.key(code);
  EXPECT_EQ(run([&](ui::Session& s) { RECORDS(s, pickOf(dune, "Dune")); }),
            folian::testing::RunEnd::kReturned);
  // A form that ended early would leave keys unread: stopping at the first key of the bell script
  // would leave one step pending.
  EXPECT_EQ(backend.pendingSteps(), 0u) << "one key answers";
  expectClosed("delete form");
  const std::vector<std::string> kept = GetParam().deletes
                                            ? std::vector<std::string>{"Emma"}
                                            : std::vector<std::string>{"Dune", "Emma"};
  EXPECT_EQ(titles(), kept);
}

// The last script shows that kUnholdable is no answer: the form stays open and the y after it
// deletes.
INSTANTIATE_TEST_SUITE_P(
    Keys, DeleteAnswerTest,
    ::testing::Values(DeleteAnswer{"y", {'y'}, true}, DeleteAnswer{"Y", {'Y'}, true},
                      DeleteAnswer{"Enter", {key::kEnter}, false},
                      DeleteAnswer{"Esc", {key::kEsc}, false}, DeleteAnswer{"n", {'n'}, false},
                      DeleteAnswer{"x", {'x'}, false}, DeleteAnswer{"1", {'1'}, false},
                      DeleteAnswer{"bell then y", {key::kUnholdable, 'y'}, true}),
    [](const auto& info) {
      // GoogleTest does not accept blanks in test names, so "bell then y" becomes "belltheny". The
      // cast keeps isalnum defined for characters that are negative as char.
      std::string name;
      for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// The machine's files, with the threads it starts run at once on the calling one: a pack in the
// background runs before the form goes on, so the screen can be looked at from its steps.
class InlineThreadsEnv final : public data::ForwardingEnv {
 public:
  using ForwardingEnv::ForwardingEnv;
  std::future<void> startThread(std::function<void()> work) override {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    task();
    return done;
  }
};

TEST_F(FormScreenTest, WhileThePackRunsTheTerminalSaysTheRecordIsBeingDeleted) {
  const std::uint32_t dune = addRecord(kDune);
  InlineThreadsEnv inlineThreads(data::posixEnv());
  table.useEnv(inlineThreads);
  enterFromTypeList();
  session.vars.SEL = 3;
  // On the terminal: a new line from row 24 scrolls the window up one row, the bell, and the
  // notice on the new bottom row.
  video::Screen answered = paint(
      kCleared,
      join({blackOutAndLabels(15),
            values(15, kDuneAsStored),
            frameAndCaption(15, "[ DELETE a Record ]"),
            {{24, 41, "gr+/r", "[ Enter (Y) To Confirm Deletion ( ) ]"}, {24, 74, "gr+/n", "Y"}}}));
  video::Screen scrolled;
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 80; ++col) scrolled.at(row, col) = answered.at(row + 1, col);
  }
  scrolled = paint(scrolled, {{24, 2, "gr+/r", "[ Record Now Being DELETED ! ]"}});
  bool seen = false;
  table.setPackStepHook([&](std::string_view step) {
    if (step != "journal started") return;
    seen = true;
    expectScreen(backend.lastScreen(), scrolled, "on the terminal while the pack runs");
    EXPECT_EQ(backend.beepCount(), 1);
  });
  backend.key('y');
  run([&](ui::Session& s) {
    RECORDS(s, pickOf(dune, "Dune"));
    EXPECT_TRUE(finishDeletion(s));
  });
  EXPECT_TRUE(seen) << "the pack ran";
  expectClosed("delete form");
  EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace folian::forms
