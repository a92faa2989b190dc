/*
 * Draws the frames, title lines, help pages and error box at fixed screen positions. The help page
 * and the invalid-entry box save the screen before they draw and restore it after a key, while
 * endProgram leaves by an exception and does not return.
 */
#include "ui/screen_parts.h"

#include <string>

#include "ui/session.h"
#include "video/text.h"

namespace folian::ui {

void drawMainFrames(video::Console& console) {
  console.setColour("gr+/n");
  console.frame(0, 0, 4, 79, video::FrameStyle::kDouble);
  console.frame(4, 0, 24, 79, video::FrameStyle::kDouble);
  // Both frames draw row 4, so the joints must come last, over the second frame's top corners.
  console.say(4, 0, video::cp437("╠"));
  console.say(4, 79, video::cp437("╣"));
}

void drawTitleLine(video::Console& console, int row) {
  const std::string rule = video::cp437("───");
  console.setColour("w+/n");
  console.say(row, 17, rule);
  console.setColour("g/n");
  console.say(row, 21, kCatalogTitle);
  console.setColour("w+/n");
  console.say(row, 61, rule);
}

void drawNoticeLine(video::Console& console) {
  const std::string rule = video::cp437("───");
  console.setColour("w+/n");
  console.say(3, 16, rule);
  console.setColour("g/n");
  console.say(3, 20, kNoticeLine);
  console.setColour("w+/n");
  console.say(3, 62, rule);
}

void clearInsideFrames(video::VideoService& video) {
  video.clearWindow(1, 1, 3, 78);
  video.clearWindow(5, 1, 23, 78);
}

void showHelpPage(video::Console& console, video::VideoService& video, const HelpPage& page) {
  console.saveScreen();
  if (page.clearFirst) video.clearWindow(5, 1, 23, 78);
  console.setColour("bg/n");
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    std::string line = video::cp437(page.rows[i]);
    // The padding is measured after the conversion to code page 437, where one byte is one column.
    // With a width set, even an empty row is written, as blanks.
    if (line.size() < page.width) line.resize(page.width, ' ');
    if (!line.empty()) console.say(5 + static_cast<int>(i), 3, line);
  }
  console.setColour("gr+/n");
  console.say(4, 2, page.title);
  console.say(24, 49, "[ Press Any Key To Continue ]");
  console.waitKey();
  console.restoreScreen();
}

void invalidEntryBox(video::Console& console, video::VideoService& video,
                     const InvalidEntryBox& box) {
  const auto bell = [&] {
    if (box.lineOutput) console.newLine();
    console.beep();
  };
  // Rung before the save, the bell's new line belongs to the screen that comes back; rung after
  // it, it does not.
  if (!box.bellAfterSave) bell();
  console.saveScreen();
  if (box.bellAfterSave) bell();
  console.setColour("gr+/r");
  // Both texts are 32 characters long and fill columns 24 to 55, so nothing shows through inside
  // the frame.
  console.say(box.top + 1, 24, "INVALID ENTRY - Please Try Again");
  console.say(box.top + 2, 24, "     Press Any To Continue      ");
  console.frame(box.top, 23, box.top + 3, 56, video::FrameStyle::kDouble);
  console.setColour(box.waitColour);
  if (box.lineOutput) console.newLine();
  console.waitKey();
  video.clearWindow(0, 0, 24, 79);
  console.restoreScreen();
}

void endProgram(video::VideoService& video) {
  video.clearWindow(0, 0, 24, 79);
  video.CURSON();
  throw ProgramEnd{};
}

}  // namespace folian::ui
