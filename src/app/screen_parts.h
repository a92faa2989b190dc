#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "data/error.h"

namespace folian::app {

// Pieces many screens draw, written once.

// The title box 0,0-4,79 and the main frame 4,0-24,79 in "gr+/n", joined by ╠ at 4,0 and ╣ at 4,79.
void drawMainFrames(Session& session);

// "───" at row,17 and row,61 in "w+/n" around the catalog title at row,21 in "g/n".
void drawTitleLine(Session& session, int row);

// Row 3: "───" at 3,16 and 3,62 in "w+/n" around the author's notice line at 3,20 in "g/n".
void drawNoticeLine(Session& session);

// A help page over the main frame: saves the screen, blanks 5,1-23,78, writes `rows` (UTF-8 text)
// from row 5 at column 3 in "bg/n", each padded with blanks to `width` (0: as it stands, empty
// rows left blank), labels the frame "[ FOLIAN Help ]" and "[ Press Any Key To Continue ]", and
// waits for a key; then the screen as it was and colour "gr/n".
void showHelpPage(Session& session, std::span<const std::string_view> rows, std::size_t width);

// The bell, then "INVALID ENTRY - Please Try Again" in a box until a key, then the screen as it
// was.
void invalidEntryBox(Session& session);

// A box in the lower half of the screen that explains a failure in a few wrapped lines, until a
// key; the screen as it was afterwards.
void failureBox(Session& session, std::string_view heading, std::string_view detail,
                std::string_view hint);

// Explains a table or index that cannot be used: the file, what is wrong, and what helps.
void reportDataError(Session& session, const data::DataError& error);

// True when the manual viewer's run status says it never started: it could not be executed, or
// /bin/sh, which runs a FOLIAN_MANUAL command line, found no such program (126, 127).
inline bool viewerDidNotStart(int status) {
  return status < 0 || status == 126 || status == 127;
}

// Explains that an outside program (the manual viewer, the shell) could not be started.
void reportCommandFailure(Session& session, const std::vector<std::string>& argv);

// The author's notice line of row 3: 40 characters.
inline constexpr std::string_view kNoticeLine = "   A catalog for books and documentation";

// The catalog title shown on rows 1 and 23.
inline constexpr std::string_view kCatalogTitle = "\"FOLIAN\" Text and Documentation Catalog";

}  // namespace folian::app
