#pragma once

// Screens checked as the screen tables write them: rows of {row, col, colour, text}, compared cell
// by cell. A row that differs is printed with its text and its colours as runs in the tables'
// own notation ("0 gr+/n, 1-78 w/n, 79 gr+/n"), shown beside expected.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "video/screen.h"

namespace folian::testing {

// `text` written at row, col, every cell of it in `colour` (the standard pair of a colour
// setting: "gr+/n"; "" where the colour depends on what the screen showed before and only the
// text is looked at). The text is UTF-8, box characters as they look, unless `bytes` says it is
// code page 437 already (stored values, control bytes).
struct Span {
  int row;
  int col;
  std::string_view colour;
  std::string text;
  bool bytes = false;
};

// The attribute of a colour pair ("bg/n": 03h). A pair that does not read fails the test (and
// gives 07h), so a mistyped colour cannot pass for light grey.
std::uint8_t attributeOf(std::string_view colour);

// The colour pair of an attribute as the tables write it (03h: "bg/n", 8Eh: "gr+*/n").
std::string colourName(std::uint8_t attr);

// The colours of a row as runs of equal attributes: "0 gr+/n, 1-78 w/n, 79 gr+/n".
std::string colourRuns(const video::Screen& screen, int row);

// The text of a row as the terminal shows it (UTF-8), between quotes.
std::string shownText(const video::Screen& screen, int row);

// `screen` with the spans written over it, one after the other, each cut at the row's end; a
// span without a colour keeps the colours of the cells it is written over.
video::Screen paint(video::Screen screen, const std::vector<Span>& spans);

// Every cell of `shown` against `expected`; each row that differs is printed with the texts and
// colours of both.
void expectScreen(const video::Screen& shown, const video::Screen& expected, std::string_view what);

// The cells of the spans against their texts and colours, the spans written one after the other
// as a screen draws them (a later one over an earlier one), the rest of the screen not looked
// at; a row that differs is printed with its texts and colours and the spans of the row.
void expectSpans(const video::Screen& shown, const std::vector<Span>& spans, std::string_view what);

// The texts of rows `first` to `last` one after the other, for finding a text in a box wherever
// it wraps.
std::string rowsText(const video::Screen& screen, int first, int last);

// `first` followed by `second`.
std::vector<Span> joined(std::vector<Span> first, const std::vector<Span>& second);

}  // namespace folian::testing
