/*
 * Shows one page of help on the main menu's bar and keys: a fixed text goes to the shared page
 * routine, then a colour is left for the caller.
 */
#include "menu/menu_help.h"

#include <array>
#include <string_view>

#include "ui/screen_parts.h"

namespace folian::menu {

void MENUHELP(ui::Session& session) {
  // The keys are described by hand, so a change to actOnKey in the main menu needs one here too:
  // L, for example, is index 3 of "ACDLPE" there and runs option 4. An entry of "" keeps a blank
  // row between paragraphs.
  static constexpr std::array<std::string_view, 19> kRows = {
      "         Move the colorbar left ◄─ or right ─► with the arrow keys on the",
      "right side of the keyboard until it is located on the option you wish to",
      "select. When the colorbar is positioned, press \"ENTER ◄─┘\" to execute that",
      "option. Or just press the first letter of the option to execute it.",
      "",
      "         The options available are Add, Change, Delete, Locate records , or",
      "Print optional reports. You also have the option to read the \"FOLIAN\" manual",
      "from the console. \"FOLIAN\" is completely menudriven, except for the INPUT",
      "required by the user, just respond to the letter input or colorbar posi-",
      "ioning to move around in the program.",
      "",
      "         Help is always available on the main menu screens by pressing <F1>.",
      "If further help is required, Press <F2> to read the manual or refer to the ",
      "file MANUAL.COM, just type \"MANUAL\" at the DOS prompt.",
      "",
      "         Other options: press <F3> to return to the previous screen to se-",
      "lect the other database available. Press <F4> to re-count the records in",
      "the active database after adding or deleting records. Press <F5> to exit ",
      "DOS temperaly. Press <ESC> to leave \"FOLIAN\".                            ",
  };
  ui::showHelpPage(session.console, session.video, {"[ FOLIAN Help ]", kRows, 0});
  // After F1 in the main menu this holds until the next contentPass, where drawBar sets bg/n
  // before it writes.
  session.console.setColour("gr/n");
}

}  // namespace folian::menu
