/*
 * Draws help texts over the type list and the title picker and gives the screen back after one
 * key. The type list picks a page by its mode and calls it on F1. Four of these pages go through
 * one small helper, while the Print page passes its own width and skips the clearing. The title
 * picker's page does its own saving, drawing and restoring here. No state is kept between calls;
 * the texts are compile-time tables, so changing the wording changes no control flow.
 */
#include "select/operation_help.h"

#include <array>
#include <string>
#include <string_view>

#include "ui/screen_parts.h"

namespace folian::select {

namespace {

// Rows 5 to 23 of a help page; "" leaves a row blank.
using HelpRows = std::array<std::string_view, 19>;

// Sets only the title and rows, so the page takes the default width and clearing. The list must
// come back complete from the help page: contentPass afterwards writes its own texts over the
// screen but clears nothing around them.
void showPage(ui::Session& session, std::string_view title, const HelpRows& rows) {
  ui::showHelpPage(session.console, session.video, {title, rows});
}

}  // namespace

void ADDHELP(ui::Session& session) {
  // Twelve rows are given, for screen rows 5 to 16; the seven left out become empty views, so rows
  // 17 to 23 stay blank. A twentieth row would not compile. The asterisk is not mentioned because
  // chooseType refuses it in Add mode.
  static constexpr HelpRows kRows = {
      "         From this screen you will select the type for the record you are",
      "adding to the active database. Move the color bar up ↑ or down ↓ until it",
      "is positioned on the Type of your choice and press Enter <◄─┘>. A window",
      "will appear for entry of the remaining data pertaining to the record being",
      "added.",
      "",
      "        After the data entry is completed, you will return to the selection",
      "screen, either choose to add another record by repeating the process above,",
      "or move the colorbar to Return and press Enter <◄─┘> to return to the Main-",
      "menu. ",
      "",
      "        Note: Pressing <ESC>, will also return you to the Mainmenu.",
  };
  showPage(session, "[ Add Help ]", kRows);
}

void MODHELP(ui::Session& session) {
  // The directions for the arrow, the paging keys and the asterisk are repeated in DELHELP and
  // LOCHELP, so a change to the picker's keys has to be made in all three, and in HLP_GEN where it
  // names them.
  static constexpr HelpRows kRows = {
      "         From this screen you will select the type that the record you wish",
      "to change is in. Move the color bar up ↑ or down ↓ until it is positioned",
      "on the Type that the record is in and press Enter <◄─┘>. A list of all re-",
      "cords with the type you selected will appear, move the yellow arrow up or",
      "down with the cursor arrow keys to position it adjacent to the description",
      "of the record you wish to change and press Enter <◄─┘>. There may be more",
      "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page",
      "to page. Selecting the asterisk will display descriptions for all records.",
      "",
      "        A window will appear displaying a record of your choice, make your",
      "changes and press Enter <◄─┘> again to save the changes and return to the",
      "selection screen. At this point you may either choose to modify or change",
      "another record or return to the Mainmenu by positioning the colorbar on",
      "Return and pressing Enter <◄─┘>.",
      "",
      "        Note: Pressing <ESC>, will also return you to the Mainmenu.",
  };
  showPage(session, "[ Change Help ]", kRows);
}

void DELHELP(ui::Session& session) {
  static constexpr HelpRows kRows = {
      "         From this screen you will select the type that the record you wish",
      "to delete is in. Move the color bar up ↑ or down ↓ until it is positioned",
      "on the Type that the record is in and press Enter <◄─┘>. A list of all re-",
      "cords with the type you selected will appear, move the yellow arrow up or",
      "down with the cursor arrow keys to position it adjacent to the description",
      "of the record you wish to delete and press Enter <◄─┘>. There may be more",
      "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page",
      "to page. Selecting the asterisk will display descriptions for all records.",
      "",
      "        A window will appear displaying a record of your choice, You are",
      "requested to enter \"Y\" to confirm the deletion of the record. Enter \"Y\" to",
      "delete the record, or press Enter <◄─┘> to return to the selection screen.",
      "At this point you may choose to delete another record or return to the Main",
      "menu by positioning the colorbar on Return and pressing Enter <◄─┘>.",
      "",
      "        Note: Pressing <ESC>, will also return you to the Mainmenu.",
  };
  showPage(session, "[ Delete Help ]", kRows);
}

void LOCHELP(ui::Session& session) {
  // The two empty rows before the note fall on screen rows 18 and 19 and keep the note on row 20,
  // where the Change and Delete pages have it.
  static constexpr HelpRows kRows = {
      "         From this screen you will select the type that the record you wish",
      "to locate is in. Move the color bar up ↑ or down ↓ until it is positioned",
      "on the Type that the record is in and press Enter <◄─┘>. A list of all re-",
      "cords with the type you selected will appear, move the yellow arrow up or",
      "down with the cursor arrow keys to position it adjacent to the description",
      "of the record you wish to locate and press Enter <◄─┘>. There may be more",
      "than (1) page of descriptions, press <Pg Up> or <Pg Dn> to move from page ",
      "to page. Selecting the asterisk will display descriptions for all records.",
      "",
      "        A window will appear displaying a record of your choice, after view-",
      "ing the record press Enter <◄─┘> again to return to the selection screen. At",
      "this point you may either choose to locate and view another record or return",
      "to the Mainmenu by positioning the colorbar on Return and pressing Enter.",
      "",
      "",
      "        Note: Pressing <ESC>, will also return you to the Mainmenu.",
  };
  showPage(session, "[ Locate Help ]", kRows);
}

// The text follows browseRecords, which asks after each third record and stops on "N". Esc leads
// to the Print menu here, not the Mainmenu, because PRTORDER is what runs the list in this mode.
void PRTHELP(ui::Session& session) {
  // Rows 5 to 9 are 76 characters (to column 78), the others 75 (to column 77): every row is
  // written whole, so the page hides the list without clearing it first.
  static constexpr HelpRows kRows = {
      "         From this screen you will select the Type of the records you wish  ",
      "to have displayed on the screen. Three records at a time will be displayed  ",
      "and you will be prompted to continue or return to the selection screen. By  ",
      "selecting the asterisk, all records will be displayed three at a time in    ",
      "alphabetical order. Move the colorbar up ↑ or ↓ down until it is positioned ",
      "on the Type you wish to have displayed and press Enter <◄─┘>. Records will ",
      "continue to be displayed until you come to the end of the database or until",
      "a \"N\" is entered at the prompt.                                            ",
      "",
      "        Upon return to the selection screen you may move the colorbar to   ",
      "Return and press Enter <◄─┘> or press <ESC> to return to the Print menu.   ",
  };
  // With clearing off, the trailing blanks in the rows do real work: trimming them could leave
  // pieces of the list showing beside the text.
  ui::showHelpPage(session.console, session.video,
                   {"[ Print Help ]", kRows, /*width=*/75, /*clearFirst=*/false});
}

// Called by the picker on F1, after it has blanked its arrow. The page number does not change, so
// the picker does not redraw its titles; only the restore at the end brings them back.
void HLP_GEN(ui::Session& session) {
  // A text with its screen row and its first column, both as the console counts them. A row
  // outside 5 to 23 would not be drawn.
  struct Text {
    int row;
    int col;
    std::string_view text;
  };
  static constexpr std::array<Text, 5> kTexts = {{
      {6, 30, "GENERAL INTRUCTIONS"},
      {8, 4, "You are presented with a list of records from which you may choose one."},
      {10, 4, "Mark your selection by positioning the arrow and striking the Enter"},
      {11, 4, "key. (Use Pg Up and Pg Dn to move from page to page)."},
      {23, 47, "Press any key to continue..."},
  }};
  video::Console& console = session.console;
  // Must come before the first row is written, or the restore would bring back the help text.
  console.saveScreen();
  console.setColour("bg/n");
  for (int row = 5; row <= 23; ++row) {
    // Starting from blanks lets each row wipe the titles beneath it, including rows that have no
    // text.
    std::string line(77, ' ');  // columns 1 to 77
    for (const Text& text : kTexts) {
      // Index 0 of the line is column 1, hence the minus one: the heading at column 30 replaces
      // indexes 29 to 47. Replacing as many characters as are inserted keeps the line at 77,
      // provided the text ends by column 77; a longer one would lengthen the line. The texts are
      // plain ASCII, so size() equals the columns taken.
      if (text.row == row) line.replace(text.col - 1, text.text.size(), text.text);
    }
    console.say(row, 1, line);
  }
  console.waitKey();
  console.restoreScreen();
}

}  // namespace folian::select
