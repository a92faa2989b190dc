#pragma once

#include <span>
#include <string_view>

#include "video/bios.h"
#include "video/console.h"

namespace folian::ui {

// Pieces many screens draw, written once.

// The author's notice line of row 3: 40 characters.
inline constexpr std::string_view kNoticeLine = "   A catalog for books and documentation";

// The catalog title shown on rows 1 and 23.
inline constexpr std::string_view kCatalogTitle = "\"FOLIAN\" Text and Documentation Catalog";

// The title box 0,0-4,79 and the main frame 4,0-24,79 in "gr+/n", joined by ╠ at 4,0 and ╣ at 4,79.
void drawMainFrames(video::Console& console);

// "───" at row,17 and row,61 in "w+/n" around the catalog title at row,21 in "g/n".
void drawTitleLine(video::Console& console, int row);

// Row 3: "───" at 3,16 and 3,62 in "w+/n" around the author's notice line at 3,20 in "g/n".
void drawNoticeLine(video::Console& console);

// Blanks the inside of the title box (1,1-3,78) and of the main frame (5,1-23,78); the frames stay.
void clearInsideFrames(video::VideoService& video);

// A help page over the main frame.
struct HelpPage {
  std::string_view title;                  // written at 4,2, over the frames' joint row
  std::span<const std::string_view> rows;  // UTF-8 texts for rows 5, 6, ...; "" leaves a row as is
  std::size_t width = 0;                   // each row padded with blanks to this width (0: none)
  bool clearFirst = true;                  // blank 5,1-23,78 before the rows are written
};

// Saves the screen, writes the page's rows from column 3 in "bg/n", its title at 4,2 and
// "[ Press Any Key To Continue ]" at 24,49 in "gr+/n", waits for a key (it is not used), and puts
// the screen back as it was.
void showHelpPage(video::Console& console, video::VideoService& video, const HelpPage& page);

// Where the invalid-entry box stands and how it sounds the bell and waits.
struct InvalidEntryBox {
  int top = 17;  // the frame's top row; the two texts stand on the two rows below it
  // Line output: the bell is written after a new line, and a new line comes before the wait.
  bool lineOutput = false;
  bool bellAfterSave = false;             // the bell after the screen is saved, not before
  std::string_view waitColour = "gr+/n";  // the colour set while the key is awaited
};

// The bell, then "INVALID ENTRY - Please Try Again" and "     Press Any To Continue      " in
// "gr+/r" in a double frame from top,23 to top+3,56, until a key; then the whole screen is cleared
// and the saved screen restored.
void invalidEntryBox(video::Console& console, video::VideoService& video,
                     const InvalidEntryBox& box = {});

// Ends the program as the menus' Exit does: clears the whole screen, shows the cursor again in
// the shape it had at start and throws ProgramEnd. Never returns.
[[noreturn]] void endProgram(video::VideoService& video);

}  // namespace folian::ui
