#pragma once

// Helpers for screen tests: read rows and attributes of the console, and run a screen routine
// on the scripted backend until its key script runs out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "support/temp_dir.h"
#include "ui/session.h"
#include "video/bios.h"
#include "video/clock.h"
#include "video/colour.h"
#include "video/console.h"
#include "video/scripted_backend.h"
#include "video/text.h"

namespace folian::testing {

// The 80 CP437 bytes of a row.
inline std::string rowText(const video::Console& console, int row) {
  return console.screen().rowText(row);
}

// `length` bytes of a row from `col`.
inline std::string text(const video::Console& console, int row, int col, int length) {
  return console.screen().text(row, col, length);
}

// Rows `first` to `last` one after the other, for finding a text in a box wherever it wraps.
inline std::string rowsText(const video::Console& console, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) out += console.screen().rowText(row);
  return out;
}

inline std::uint8_t attrAt(const video::Console& console, int row, int col) {
  return console.screen().at(row, col).attr;
}

inline std::uint8_t charAt(const video::Console& console, int row, int col) {
  return console.screen().at(row, col).ch;
}

// `text` padded with blanks to `width` (80 by default): a row written out as it should look.
inline std::string padded(std::string text, std::size_t width = video::kCols) {
  text.resize(width, ' ');
  return text;
}

// Columns of `row` from `col` for `length` cells whose attribute is not `attr`, as a list to
// print in a failing expectation (empty when all match).
inline std::vector<int> columnsNotIn(const video::Console& console, int row, int col, int length,
                                     std::uint8_t attr) {
  std::vector<int> wrong;
  for (int c = col; c < col + length && c < video::kCols; ++c) {
    if (attrAt(console, row, c) != attr) wrong.push_back(c);
  }
  return wrong;
}

// Text written at row, col in a colour ("gr+/n"): a row of one of the screen tables. The text is
// UTF-8 (box characters as they look) unless `bytes` says it is code page 437 already.
struct Span {
  int row;
  int col;
  std::string_view colour;
  std::string text;
  bool bytes = false;
};

// The attribute a colour setting gives ("bg/n": 03h).
inline std::uint8_t attributeOf(std::string_view colour) {
  return video::applyColourSetting(video::Colour{}, colour).standard;
}

// `screen` with the spans written over it, one after the other, each cut at the row's end.
inline video::Screen paint(video::Screen screen, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    const std::string text = span.bytes ? span.text : video::cp437(span.text);
    const std::uint8_t attr = attributeOf(span.colour);
    for (std::size_t i = 0; i < text.size() && span.col + static_cast<int>(i) < video::kCols; ++i) {
      screen.put(span.row, span.col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                 attr);
    }
  }
  return screen;
}

// The attributes of a row in hex, ten to a group.
inline std::string attributesOf(const video::Screen& screen, int row) {
  std::ostringstream out;
  for (int col = 0; col < video::kCols; ++col) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", screen.at(row, col).attr);
    out << hex << (col % 10 == 9 ? "|" : " ");
  }
  return out.str();
}

// Every cell of `actual` against `expected`; each row that differs is printed with its texts and
// the attributes of both.
inline void expectScreen(const video::Screen& actual, const video::Screen& expected,
                         std::string_view what) {
  for (int row = 0; row < video::kRows; ++row) {
    bool same = true;
    for (int col = 0; col < video::kCols; ++col) {
      same = same && actual.at(row, col) == expected.at(row, col);
    }
    if (same) continue;
    ADD_FAILURE() << what << ": row " << row << " differs\n  shown:    \"" << actual.rowText(row)
                  << "\"\n  expected: \"" << expected.rowText(row)
                  << "\"\n  shown attributes:    " << attributesOf(actual, row)
                  << "\n  expected attributes: " << attributesOf(expected, row);
  }
}

// The cells of each span against its text and colour; a span that differs is printed with what
// the row shows.
inline void expectSpans(const video::Screen& actual, const std::vector<Span>& spans,
                        std::string_view what) {
  for (const Span& span : spans) {
    const video::Screen expected = paint(actual, {span});
    if (expected == actual) continue;
    ADD_FAILURE() << what << ": {" << span.row << ", " << span.col << ", \"" << span.colour
                  << "\", \"" << span.text << "\"} differs\n  shown:    \""
                  << actual.rowText(span.row) << "\"\n  expected: \"" << expected.rowText(span.row)
                  << "\"\n  shown attributes:    " << attributesOf(actual, span.row)
                  << "\n  expected attributes: " << attributesOf(expected, span.row);
  }
}

// A local time on a date; the weekday is worked out from the date.
inline video::LocalTime localTime(int year, int month, int day, int hour, int minute, int second) {
  video::LocalTime time;
  time.date = {year, month, day};
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.weekday = video::weekdayOf(time.date);
  return time;
}

// How a screen routine run under a script came to an end.
enum class RunEnd {
  kReturned,         // the routine returned
  kScriptExhausted,  // it asked for a key after the last step
  kProgramEnd,       // it ended the program (ui::ProgramEnd)
};

inline const char* describe(RunEnd end) {
  switch (end) {
    case RunEnd::kReturned:
      return "returned";
    case RunEnd::kScriptExhausted:
      return "script exhausted";
    case RunEnd::kProgramEnd:
      return "program ended";
  }
  return "?";
}

// Runs `routine` until it returns, ends the program or runs out of keys. Any other exception
// passes through to fail the test.
inline RunEnd runScreen(const std::function<void()>& routine) {
  try {
    routine();
  } catch (const video::ScriptExhausted&) {
    return RunEnd::kScriptExhausted;
  } catch (const ui::ProgramEnd&) {
    return RunEnd::kProgramEnd;
  }
  return RunEnd::kReturned;
}

// Everything a screen routine needs, on the scripted backend: a console, the video service, a
// table on a fresh temporary folder (empty until createCatalogs() or a test puts files in
// dir.path()) and a session over them.
struct ScreenHarness {
  testing::TempDir dir;
  video::ScriptedBackend backend;
  video::Console console{backend};
  video::VideoService video{console};
  data::Table table{dir.path()};
  ui::Session session{console, video, table, {}, {}};

  // Creates the three tables and four indexes in dir: empty, or with the sample collection.
  void createCatalogs(bool sample = false) { admin::initCatalogs(dir.path(), sample); }

  // Adds records of the given types, titled "TITLE 1", "TITLE 2", ..., to a catalog table (REGULAR
  // or COMPUTER) through the engine, with both its indexes open.
  void addRecords(std::string_view tableName, const std::vector<std::string>& types) {
    const catalog::Catalog& catalog =
        *catalog::findCatalog(tableName == "REGULAR" ? "Regular" : "Computer");
    table.open(tableName, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
    int n = 0;
    for (const std::string& type : types) {
      const std::string title = "TITLE " + std::to_string(++n);
      table.appendRecord({{catalog::kTitle, title}, {catalog::kType, type}});
    }
    table.close();
  }

  // Runs a screen routine of the session under the script.
  RunEnd run(const std::function<void(ui::Session&)>& routine) {
    return runScreen([&] { routine(session); });
  }
};

// The harness as a gtest fixture.
class ScreenTest : public ::testing::Test, protected ScreenHarness {};

}  // namespace folian::testing
