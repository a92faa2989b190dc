#pragma once

// Pieces of the expected screens that many screens share, written out from the screen tables as
// rows of {row, col, colour, text}: the frames and title rows, the clock of row 5, a cleared
// window, the invalid-entry box, a help page's texts on the frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_rows.h"
#include "video/screen.h"

namespace folian::testing {

inline std::string repeated(std::string_view glyph, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += glyph;
  return out;
}

// The title box 0,0-4,79 and the main frame 4,0-24,79, double lines in "gr+/n", joined on row 4.
inline std::vector<Span> mainFrames() {
  std::vector<Span> spans = {
      {0, 0, "gr+/n", "╔" + repeated("═", 78) + "╗"},
      {4, 0, "gr+/n", "╠" + repeated("═", 78) + "╣"},
      {24, 0, "gr+/n", "╚" + repeated("═", 78) + "╝"},
  };
  for (int row : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
    spans.push_back({row, 0, "gr+/n", "║"});
    spans.push_back({row, 79, "gr+/n", "║"});
  }
  return spans;
}

// The catalog title between rules on `row` (1, or 23 under the main menu).
inline std::vector<Span> titleLine(int row) {
  return {
      {row, 17, "w+/n", "───"},
      {row, 21, "g/n", "\"FOLIAN\" Text and Documentation Catalog"},
      {row, 61, "w+/n", "───"},
  };
}

// Rows 1 and 3 of the title box: the catalog title and the author's notice line between rules.
inline std::vector<Span> titleRows(std::string_view noticeLine) {
  return joined(titleLine(1), {
                                  {3, 16, "w+/n", "───"},
                                  {3, 20, "g/n", std::string(noticeLine)},
                                  {3, 62, "w+/n", "───"},
                              });
}

// The clock of row 5 while a key is awaited.
inline std::vector<Span> rowFiveClock(std::string clockText) {
  return {{5, 65, "gr+/n", "["}, {5, 66, "bg/n", std::move(clockText)}, {5, 77, "gr+/n", "]"}};
}

// A blank window (clear window: blanks in light grey on black).
inline std::vector<Span> clearedWindow(int r1, int c1, int r2, int c2) {
  std::vector<Span> spans;
  for (int row = r1; row <= r2; ++row) {
    spans.push_back({row, c1, "w/n", std::string(static_cast<std::size_t>(c2 - c1 + 1), ' ')});
  }
  return spans;
}

// The invalid-entry box whose frame's top stands on `top`: its two lines inside a double frame
// from top,23 to top+3,56, all in "gr+/r".
inline std::vector<Span> invalidEntryBox(int top) {
  return {
      {top, 23, "gr+/r", "╔" + repeated("═", 32) + "╗"},
      {top + 1, 23, "gr+/r", "║INVALID ENTRY - Please Try Again║"},
      {top + 2, 23, "gr+/r", "║     Press Any To Continue      ║"},
      {top + 3, 23, "gr+/r", "╚" + repeated("═", 32) + "╝"},
  };
}

// A help page's title at 4,2 and its prompt at 24,49, over the frames.
inline std::vector<Span> helpFrameTexts(std::string_view title) {
  return {{4, 2, "gr+/n", std::string(title)}, {24, 49, "gr+/n", "[ Press Any Key To Continue ]"}};
}

// A screen with a different character and colour in nearly every cell, so that any cell a
// routine writes, clears or leaves alone can be told apart.
inline video::Screen busyScreen() {
  video::Screen screen;
  for (int row = 0; row < video::kRows; ++row) {
    for (int col = 0; col < video::kCols; ++col) {
      screen.put(row, col, static_cast<std::uint8_t>('a' + (row * 7 + col) % 26),
                 static_cast<std::uint8_t>(0x10 + (row + col) % 0x60));
    }
  }
  return screen;
}

}  // namespace folian::testing
