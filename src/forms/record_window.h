#pragma once

#include <array>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "data/table.h"
#include "video/bios.h"
#include "video/console.h"
#include "video/field_editor.h"

namespace folian::forms {

// The record window every form draws: rows 0 to top-1 blacked out, a yellow double frame from
// row top to row top+9 across the screen, and the six fields of a record on the label lines of
// rows top+2 to top+7, each value from column 15.

// Top rows: the add, change and delete forms stand on row 15, the view form on row 14.
inline constexpr int kFormTop = 15;
inline constexpr int kViewTop = 14;

// Values stand in columns 15 to 78; a wider field is shown there in part.
inline constexpr int kValueCol = 15;
inline constexpr int kValueColumns = 64;

// One label line: its label (right-aligned so that the colon stands in column 13) and the field
// whose value follows it.
struct RecordLine {
  std::string_view label;
  std::string_view field;
};
inline constexpr std::array<RecordLine, 6> kRecordLines = {{
    {"        Title:", catalog::kTitle},
    {"       Author:", catalog::kAuthor},
    {"         Type:", catalog::kType},
    {"  Description:", catalog::kDesc},
    {"     Location:", catalog::kLoc},
    {"     Comments:", catalog::kCom},
}};

// The row of label line i (0 to 5) in a window standing at `top`.
constexpr int lineRow(int top, std::size_t i) {
  return top + 2 + static_cast<int>(i);
}

// Sets n/n and writes 80 full blocks on each of the rows 0 to top-1.
void blackOutAbove(video::Console& console, int top);

// The 80-character label line from column 0 in the standard colour: the label, blanks to
// column 78 and "║" in column 79, so the row's old contents are gone.
void writeLabelLine(video::Console& console, int row, std::string_view label);

// A value from column 15 in the standard colour, no further than column 78.
void writeValue(video::Console& console, int row, std::string_view value);

// Writes label line i (0 to 5) of a window at `top` in g/n, then sets bg/n for the value that
// follows it; returns the line's row.
int startRecordLine(video::Console& console, int top, std::size_t i);

// The six label lines of a window at `top` in g/n, each followed by the current record's value
// at column 15 in bg/n, through `picture`.
void writeRecordLines(video::Console& console, const data::Table& table, int top,
                      video::Picture picture);

// Sets gr+/n, draws the window's double frame from row top to row top+9 and writes `caption` on
// its top border at column 2.
void drawWindowFrame(video::Console& console, int top, std::string_view caption);

// A field editor entry for a value of `width` characters at column 15 of `row`, through "@!",
// shown in columns 15 to 78 at most.
video::FieldEntry valueEntry(int row, int width, std::string text);

// The notice of a picked record that cannot be found: "There are no records of this type" in
// gr+/n over rows 20 and 21, until a key.
void notFoundNotice(video::Console& console, video::VideoService& video);

// How every form closes: colour g/n, the whole screen cleared, then the screen its caller saved
// put back (when the buffer still holds it).
void closeForm(video::Console& console, video::VideoService& video);

}  // namespace folian::forms
