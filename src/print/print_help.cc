/*
 * Shows one page of help on the print options: nineteen fixed rows go to the shared page routine,
 * then a colour is left for the caller.
 */
#include "print/print_help.h"

#include <array>
#include <string_view>

#include "ui/screen_parts.h"

namespace folian::print {

namespace {

// Rows 5 to 23 from column 3, each 75 characters ("" is a row of blanks).
constexpr std::array<std::string_view, 19> kHelpRows = {
    "        Move the colorbar up ↑ or down ↓ with the arrow keys on the right  ",
    "side of the keyboard until it is located on the option you wish to select. ",
    "When the colorbar is positioned, press Enter <◄─┘> to execute that option. ",
    "",
    "        This menu gives you the option to print all records alphabetically ",
    "by Title or Type. It also gives you the option of browsing through the     ",
    "records of the active database, displayed on the screen, select this op-   ",
    "tion and choose the record type you wish to browse from the next screen.   ",
    "By selecting the asterisk, all records will be displayed (3) at a time     ",
    "alphabetically by Title. This menu additionally allows you to print the    ",
    "records of the active database by Title or Type to a file.                 ",
    "",
    "        When selecting the print options, be sure the printer is ready     ",
    "and paper is at top of form.                                               ",
    "",
    "",
    "",
    "",
    "",
};

}  // namespace

void PRINTHLP(ui::Session& session) {
  // With clearFirst false the rows themselves have to cover what is on the screen, hence the width
  // of 75, which from column 3 reaches column 77. The text ends with entry 13 on row 18; the five
  // empty entries after it blank rows 19 to 23.
  ui::showHelpPage(
      session.console, session.video,
      {.title = "[ Print Help ]", .rows = kHelpRows, .width = 75, .clearFirst = false});
  // Set last, so that gr/n is in force on return whatever colour the page used.
  session.console.setColour("gr/n");
}

}  // namespace folian::print
