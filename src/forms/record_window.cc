/*
 * Draws the pieces the record forms share, from the blacked-out rows above the window to the
 * closing of the screen. Colour passes between the helpers through the console: startRecordLine()
 * leaves the value colour set, and writeValue() relies on it, setting none itself.
 */
#include "forms/record_window.h"

#include <algorithm>
#include <utility>

#include "video/text.h"

namespace folian::forms {

void blackOutAbove(video::Console& console, int top) {
  const std::string blocks(video::kCols, '\xDB');  // █
  console.setColour("n/n");
  for (int row = 0; row < top; ++row) console.say(row, 0, blocks);
}

void writeLabelLine(video::Console& console, int row, std::string_view label) {
  std::string line(label);
  // Padding to 79 characters overwrites the rest of the row and puts the border in column 79,
  // counted from 0; a longer label is cut.
  line.resize(video::kCols - 1, ' ');
  line += video::cp437("║");
  console.say(row, 0, line);
}

void writeValue(video::Console& console, int row, std::string_view value) {
  console.say(row, kValueCol, value.substr(0, std::min<std::size_t>(value.size(), kValueColumns)));
}

int startRecordLine(video::Console& console, int top, std::size_t i) {
  const int row = lineRow(top, i);
  console.setColour("g/n");
  writeLabelLine(console, row, kRecordLines[i].label);
  console.setColour("bg/n");
  return row;
}

void writeRecordLines(video::Console& console, const data::Table& table, int top,
                      video::Picture picture) {
  for (std::size_t i = 0; i < kRecordLines.size(); ++i) {
    const int row = startRecordLine(console, top, i);
    writeValue(console, row, video::applyPicture(table.field(kRecordLines[i].field), picture));
  }
}

void drawWindowFrame(video::Console& console, int top, std::string_view caption) {
  console.setColour("gr+/n");
  console.frame(top, 0, top + 9, video::kCols - 1, video::FrameStyle::kDouble);
  // Comes after the frame, because it overwrites part of the top border.
  console.say(top, 2, caption);
}

video::FieldEntry valueEntry(int row, int width, std::string text) {
  video::FieldEntry entry;
  entry.row = row;
  entry.col = kValueCol;
  entry.width = width;
  entry.picture = video::Picture::kUpper;
  entry.text = std::move(text);
  // Capped at the same limit where writeValue() cuts, so an entry takes no more room than a plain
  // value, while width keeps the field's full length.
  entry.columns = std::min(width, kValueColumns);
  return entry;
}

void notFoundNotice(video::Console& console, video::VideoService& video) {
  console.setColour("gr+/n");
  console.say(8, 0, video::cp437("║"));
  video.clearWindow(8, 1, 8, 16);
  video.clearWindow(20, 22, 21, 55);
  console.say(20, 22, "There are no records of this type");
  console.say(21, 22, "    Press any key to continue    ");
  console.newLine();
  // Holds the notice on the screen: runPickedForm() shows it inside the form's body, and
  // closeForm() clears the screen right after.
  console.waitKey();
}

void closeForm(video::Console& console, video::VideoService& video) {
  console.setColour("g/n");
  video.clearWindow(0, 0, 24, 79);
  console.restoreScreen();
}

}  // namespace folian::forms
