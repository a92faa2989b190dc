/*
 * Paints expected screens from tables of spans and compares them with the shown screen cell by
 * cell. Both checks end in the same row loop: expectScreen takes a whole expected screen, while
 * expectSpans makes one by painting its spans over a copy of the shown screen. Each differing row
 * gets one report, with its first differing column, both texts and both sets of colour runs.
 * Failures are added without stopping the test, so one run reports every bad row.
 */
#include "support/screen_rows.h"

#include <gtest/gtest.h>

#include <sstream>

#include "text/cp437.h"
#include "video/colour.h"
#include "video/text.h"

namespace folian::testing {
namespace {

// Indexed by the three colour bits of an attribute, so the order is that of the DOS colours: 3 is
// "bg", 6 is "gr".
constexpr std::string_view kLetters[8] = {"n", "b", "g", "bg", "r", "rb", "gr", "w"};

// The glyph of a code page 437 byte, in UTF-8.
std::string glyph(std::uint8_t byte) {
  const char32_t code = text::cp437ToUnicode(byte);
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // Three bytes reach U+FFFF, enough for every code page 437 glyph. Byte C4h is '─', U+2500, and
    // becomes E2 94 80.
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

// The glyphs of code page 437 bytes, in UTF-8.
std::string glyphs(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) out += glyph(static_cast<std::uint8_t>(byte));
  return out;
}

// The first column where a row of the two screens differs: "column 17: shown 'x' in w/n,
// expected '─' in w+/n".
std::string firstDifference(const video::Screen& shown, const video::Screen& expected, int row) {
  for (int col = 0; col < video::kCols; ++col) {
    const video::Cell a = shown.at(row, col), b = expected.at(row, col);
    if (a == b) continue;
    return "column " + std::to_string(col) + ": shown '" + glyph(a.ch) + "' in " +
           colourName(a.attr) + ", expected '" + glyph(b.ch) + "' in " + colourName(b.attr);
  }
  return "no column";
}

// Uses the same cell comparison as firstDifference, so a row found unequal here has a column to
// name there.
bool sameRow(const video::Screen& shown, const video::Screen& expected, int row) {
  for (int col = 0; col < video::kCols; ++col) {
    if (!(shown.at(row, col) == expected.at(row, col))) return false;
  }
  return true;
}

std::string rowReport(const video::Screen& shown, const video::Screen& expected, int row) {
  std::ostringstream out;
  out << "row " << row << " differs at " << firstDifference(shown, expected, row)
      << "\n  shown:    " << shownText(shown, row) << "\n  expected: " << shownText(expected, row)
      << "\n  shown colours:    " << colourRuns(shown, row)
      << "\n  expected colours: " << colourRuns(expected, row);
  return out.str();
}

}  // namespace

std::uint8_t attributeOf(std::string_view colour) {
  // A pair that does not read keeps the attribute before it: read over two different ones, it
  // gives two.
  const std::uint8_t attr = video::applyColourSetting({0x00, 0x00}, colour).standard;
  const bool read = video::applyColourSetting({0xFF, 0xFF}, colour).standard == attr;
  // A comma means a list of pairs, which would otherwise pass on its standard pair alone.
  if (!read || colour.find(',') != std::string_view::npos) {
    ADD_FAILURE() << "\"" << colour << "\" is not one colour pair";
    return 0x07;
  }
  return attr;
}

std::string colourName(std::uint8_t attr) {
  // Bits 0-2 are the foreground, bit 3 '+', bits 4-6 the background and bit 7 '*'. 4Eh has
  // foreground 6, bit 3 set and background 4: "gr+/r".
  std::string name(kLetters[attr & 0x07]);
  if ((attr & 0x08) != 0) name += '+';
  if ((attr & 0x80) != 0) name += '*';
  name += '/';
  name += kLetters[(attr >> 4) & 0x07];
  return name;
}

std::string colourRuns(const video::Screen& screen, int row) {
  std::string runs;
  for (int col = 0; col < video::kCols;) {
    const std::uint8_t attr = screen.at(row, col).attr;
    int last = col;
    while (last + 1 < video::kCols && screen.at(row, last + 1).attr == attr) ++last;
    if (!runs.empty()) runs += ", ";
    runs += std::to_string(col);
    if (last > col) runs += "-" + std::to_string(last);
    runs += " " + colourName(attr);
    // The next run starts at the first cell with another attribute; last is at least col, so the
    // loop moves on even for a run of one cell.
    col = last + 1;
  }
  return runs;
}

std::string shownText(const video::Screen& screen, int row) {
  return "\"" + glyphs(screen.rowText(row)) + "\"";
}

video::Screen paint(video::Screen screen, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    // After conversion one byte is one cell; in UTF-8 a '─' would count as three columns.
    const std::string bytes = span.bytes ? span.text : video::cp437(span.text);
    const bool coloured = !span.colour.empty();
    const std::uint8_t attr = coloured ? attributeOf(span.colour) : 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const int col = span.col + static_cast<int>(i);
      // Cells off the screen are skipped, not wrapped: "abc" at column -2 leaves only its 'c', in
      // column 0.
      if (span.row < 0 || span.row >= video::kRows || col < 0 || col >= video::kCols) continue;
      // Without a colour the attribute comes from the screen being painted, so an earlier span's
      // colour shows through.
      screen.put(span.row, col, static_cast<std::uint8_t>(bytes[i]),
                 coloured ? attr : screen.at(span.row, col).attr);
    }
  }
  return screen;
}

void expectScreen(const video::Screen& shown, const video::Screen& expected,
                  std::string_view what) {
  for (int row = 0; row < video::kRows; ++row) {
    if (!sameRow(shown, expected, row))
      ADD_FAILURE() << what << ": " << rowReport(shown, expected, row);
  }
}

void expectSpans(const video::Screen& shown, const std::vector<Span>& spans,
                 std::string_view what) {
  // Cells outside the spans are copies of the shown ones and cannot differ. Under a span without a
  // colour the attributes are copies too, so only its text can fail.
  const video::Screen expected = paint(shown, spans);
  for (int row = 0; row < video::kRows; ++row) {
    if (sameRow(shown, expected, row)) continue;
    std::ostringstream rows;
    for (const Span& span : spans) {
      if (span.row != row) continue;
      rows << "\n  {" << span.row << ", " << span.col << ", \"" << span.colour << "\", \""
           << (span.bytes ? glyphs(span.text) : span.text) << "\"}";
    }
    ADD_FAILURE() << what << ": " << rowReport(shown, expected, row)
                  << "\n  expected from:" << rows.str();
  }
}

// Both ends are included and nothing is put between the rows. The text stays in code page 437
// bytes, so a text looked for in it must be in them too.
std::string rowsText(const video::Screen& screen, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) out += screen.rowText(row);
  return out;
}

// The order counts when the result is painted: where the two overlap, `second` wins.
std::vector<Span> joined(std::vector<Span> first, const std::vector<Span>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace folian::testing
