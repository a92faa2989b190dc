/*
 * Shows help screens over a busy screen and compares every cell, first while the help is up and
 * again after one key has ended it. A test lists the expected texts as spans, paints them over
 * busyScreen() and hands the result to runHelp, which scripts the check and the key, runs the
 * routine and then looks at the screen, the script and the buffer of saved screens. The order of
 * the spans matters: a later one overwrites an earlier one, so blanks that clear an area come
 * before the texts written on it.
 */
#include "select/operation_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_harness.h"
#include "support/screen_pieces.h"
#include "support/screen_rows.h"
#include "video/key_codes.h"
#include "video/text.h"

namespace folian::select {
namespace {

using folian::testing::busyScreen;
using folian::testing::clearedWindow;
using folian::testing::expectScreen;
using folian::testing::helpFrameTexts;
using folian::testing::joined;
using folian::testing::paint;
using folian::testing::RunEnd;
using folian::testing::Span;
namespace key = video::key;

// One help screen of a type list: the title in its frame, the routine that shows it and its lines
// of text. A row that is not listed is expected to be blank, because the test clears the whole
// window before it paints the texts.
struct HelpCase {
  const char* title;
  void (*routine)(ui::Session&);
  std::vector<std::pair<int, std::string>> rows;  // row, text from column 3
};

// The texts are matched cell by cell, so wording, punctuation, leading blanks and line breaks must
// stay exactly as the routines write them; a change on one side alone fails the test. Width counts
// in cells, not in UTF-8 bytes: an arrow or a box character takes one column.
const HelpCase kListHelps[] = {
    {"[ Add Help ]",
     ADDHELP,
     {
         {5, "         From this screen you will select the type for the record you are"},
         {6, "adding to the active database. Move the color bar up ↑ or down ↓ until it"},
         {7, "is positioned on the Type of your choice and press Enter <◄─┘>. A window"},
         {8, "will appear for entry of the remaining data pertaining to the record being"},
         {9, "added."},
         {11, "        After the data entry is completed, you will return to the selection"},
         {12, "screen, either choose to add another record by repeating the process above,"},
         {13, "or move the colorbar to Return and press Enter <◄─┘> to return to the Main-"},
         {14, "menu. "},
         {16, "        Note: Pressing <ESC>, will also return you to the Mainmenu."},
     }},
    {"[ Change Help ]",
     MODHELP,
     {
         {5, "         From this screen you will select the type that the record you wish"},
         {6, "to change is in. Move the color bar up ↑ or down ↓ until it is positioned"},
         {7, "on the Type that the record is in and press Enter <◄─┘>. A list of all re-"},
         {8, "cords with the type you selected will appear, move the yellow arrow up or"},
         {9, "down with the cursor arrow keys to position it adjacent to the description"},
         {10, "of the record you wish to change and press Enter <◄─┘>. There may be more"},
         {11, "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page"},
         {12, "to page. Selecting the asterisk will display descriptions for all records."},
         {14, "        A window will appear displaying a record of your choice, make your"},
         {15, "changes and press Enter <◄─┘> again to save the changes and return to the"},
         {16, "selection screen. At this point you may either choose to modify or change"},
         {17, "another record or return to the Mainmenu by positioning the colorbar on"},
         {18, "Return and pressing Enter <◄─┘>."},
         {20, "        Note: Pressing <ESC>, will also return you to the Mainmenu."},
     }},
    {"[ Delete Help ]",
     DELHELP,
     {
         {5, "         From this screen you will select the type that the record you wish"},
         {6, "to delete is in. Move the color bar up ↑ or down ↓ until it is positioned"},
         {7, "on the Type that the record is in and press Enter <◄─┘>. A list of all re-"},
         {8, "cords with the type you selected will appear, move the yellow arrow up or"},
         {9, "down with the cursor arrow keys to position it adjacent to the description"},
         {10, "of the record you wish to delete and press Enter <◄─┘>. There may be more"},
         {11, "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page"},
         {12, "to page. Selecting the asterisk will display descriptions for all records."},
         {14, "        A window will appear displaying a record of your choice, You are"},
         {15, "requested to enter \"Y\" to confirm the deletion of the record. Enter \"Y\" to"},
         {16, "delete the record, or press Enter <◄─┘> to return to the selection screen."},
         {17, "At this point you may choose to delete another record or return to the Main"},
         {18, "menu by positioning the colorbar on Return and pressing Enter <◄─┘>."},
         {20, "        Note: Pressing <ESC>, will also return you to the Mainmenu."},
     }},
    {"[ Locate Help ]",
     LOCHELP,
     {
         {5, "         From this screen you will select the type that the record you wish"},
         {6, "to locate is in. Move the color bar up ↑ or down ↓ until it is positioned"},
         {7, "on the Type that the record is in and press Enter <◄─┘>. A list of all re-"},
         {8, "cords with the type you selected will appear, move the yellow arrow up or"},
         {9, "down with the cursor arrow keys to position it adjacent to the description"},
         {10, "of the record you wish to locate and press Enter <◄─┘>. There may be more"},
         {11, "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page "},
         {12, "to page. Selecting the asterisk will display descriptions for all records."},
         {14, "        A window will appear displaying a record of your choice, after view-"},
         {15, "ing the record press Enter <◄─┘> again to return to the selection screen. At"},
         {16, "this point you may either choose to locate and view another record or return"},
         {17, "to the Mainmenu by positioning the colorbar on Return and pressing Enter."},
         {20, "        Note: Pressing <ESC>, will also return you to the Mainmenu."},
     }},
};

// Runs a help screen over a busy screen: `whileShown` sees it, `endKey` ends it; afterwards the
// screen must be the busy one again and the screen buffer empty.
void runHelp(void (*routine)(ui::Session&), int endKey, const video::Screen& expectedShown,
             const std::string& what) {
  // Each run has its own harness, so no key, saved screen or changed cell of one help can reach
  // the next.
  folian::testing::ScreenHarness harness;
  harness.console.screen() = busyScreen();
  // The check is queued before the key, so it runs while the routine waits for that key and the
  // help is still up. Queued after it, the check would miss the help.
  harness.backend.check([&] { expectScreen(harness.console.screen(), expectedShown, what); });
  harness.backend.key(endKey);
  // A routine that wanted a second key would find the script empty and end as kScriptExhausted
  // instead.
  EXPECT_EQ(harness.run([&](ui::Session& s) { routine(s); }), RunEnd::kReturned) << what;
  // The opposite case: a routine that returned without waiting would leave the check or the key
  // unused in the script.
  EXPECT_EQ(harness.backend.pendingSteps(), 0u) << what << ": one key ends it";
  expectScreen(harness.console.screen(), busyScreen(), what + ", afterwards");
  // A mark is put on the restored screen by hand and one more restore is asked for. Had the help
  // left a saved screen behind, that screen would come back and wipe out the mark; with nothing
  // saved the '#' stays. Only the character is compared, not its colour.
  harness.console.screen().put(12, 40, '#', 0x4F);
  harness.console.restoreScreen();
  EXPECT_EQ(harness.console.screen().at(12, 40).ch, '#') << what << ": the buffer is empty";
}

TEST(OperationHelpTest, TypeListHelpsClearTheFrameWriteTheirTextsAndPutTheScreenBack) {
  // The keys are dealt out one to a help, so that closing is not tried with Esc alone: Esc ends
  // the Add help, Enter the Change help, F1 the Delete help and 'y' the Locate help. The remainder
  // by 4 keeps the index in range if the table grows.
  const int endKeys[] = {key::kEsc, key::kEnter, key::kF1, 'y'};
  int i = 0;
  for (const HelpCase& help : kListHelps) {
    std::vector<Span> spans = clearedWindow(5, 1, 23, 78);
    for (const auto& [row, text] : help.rows) spans.push_back({row, 3, "bg/n", text});
    // The frame's texts go last, so they win over a cleared cell or a line of text in the same
    // place.
    spans = joined(spans, helpFrameTexts(help.title));
    runHelp(help.routine, endKeys[i++ % 4], paint(busyScreen(), spans), help.title);
  }
}

// The print help clears nothing: its rows are written whole, rows 5 to 9 to column 78 and the
// others to column 77; columns 1, 2 and the rest of the screen keep what was there.
TEST(OperationHelpTest, PrintHelpWritesItsRowsWholeOverTheScreen) {
  // Column 3 plus 75 cells ends at column 77, the right edge of the rows below row 9.
  const std::string blanks(75, ' ');
  const std::vector<std::string> rows = {
      "         From this screen you will select the Type of the records you wish  ",
      "to have displayed on the screen. Three records at a time will be displayed  ",
      "and you will be prompted to continue or return to the selection screen. By  ",
      "selecting the asterisk, all records will be displayed three at a time in    ",
      "alphabetical order. Move the colorbar up ↑ or ↓ down until it is positioned ",
      "on the Type you wish to have displayed and press Enter <◄─┘>. Records will ",
      "continue to be displayed until you come to the end of the database or until",
      "a \"N\" is entered at the prompt.                                            ",
      blanks,
      "        Upon return to the selection screen you may move the colorbar to   ",
      "Return and press Enter <◄─┘> or press <ESC> to return to the Print menu.   ",
      blanks,
      blanks,
      blanks,
      blanks,
      blanks,
      blanks,
      blanks,
      blanks,
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = 5 + static_cast<int>(i);
    // The length is taken after the change to code page 437, where each arrow is one byte instead
    // of three. 76 cells from column 3 end at column 78 and 75 at column 77. A mistyped row stops
    // the test here, with its number, before any screen is compared.
    ASSERT_EQ(video::cp437(rows[i]).size(), row <= 9 ? 76u : 75u) << "row " << row;
    spans.push_back({row, 3, "bg/n", rows[i]});
  }
  // No cleared window is painted first, so a routine that wiped columns 1 and 2 would differ from
  // the busy screen and fail.
  spans = joined(spans, helpFrameTexts("[ Print Help ]"));
  runHelp(PRTHELP, key::kEsc, paint(busyScreen(), spans), "print help");
}

// The general instructions: rows 5 to 23 from column 1 to 77, no title, row 24 and column 78
// untouched.
TEST(OperationHelpTest, GeneralInstructionsCoverColumns1To77OfRows5To23) {
  std::vector<Span> spans;
  // One span of 77 blanks per row covers columns 1 to 77, so rows without text are checked as
  // cleared too, and column 78 must still show the busy screen.
  for (int row = 5; row <= 23; ++row) spans.push_back({row, 1, "bg/n", std::string(77, ' ')});
  spans = joined(
      spans,
      {
          {6, 30, "bg/n", "GENERAL INTRUCTIONS"},
          {8, 4, "bg/n",
           "You are presented with a list of records from which you may "
           "choose one."},
          {10, 4, "bg/n", "Mark your selection by positioning the arrow and striking the Enter"},
          {11, 4, "bg/n", "key. (Use Pg Up and Pg Dn to move from page to page)."},
          {23, 47, "bg/n", "Press any key to continue..."},
      });
  // The expected screen is the same for each key; the routine is run afresh every time, since one
  // key ends it.
  for (int endKey : {key::kEsc, key::kEnter, key::kF1}) {
    runHelp(HLP_GEN, endKey, paint(busyScreen(), spans), "general instructions");
  }
}

}  // namespace
}  // namespace folian::select
