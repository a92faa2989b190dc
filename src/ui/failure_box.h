#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_folder.h"
#include "data/error.h"
#include "video/bios.h"
#include "video/console.h"

namespace folian::ui {

// A box in the lower half of the screen that explains a failure in a few wrapped lines: the
// heading, the detail and the hint, until a key; the screen as it was afterwards.
void failureBox(video::Console& console, video::VideoService& video, std::string_view heading,
                std::string_view detail, std::string_view hint);

// The box of failureBox, drawn without the bell, the wait or saving the screen, ending with
// `lastLine` (what the user may do) in place of "Press Any Key To Continue": for a notice that
// stands while something goes on.
void drawNoticeBox(video::Console& console, std::string_view heading, std::string_view detail,
                   std::string_view hint, std::string_view lastLine);

// Explains a table or index that cannot be used under `heading` ("The Regular catalog cannot be
// used:"): the engine's message (the file and what is wrong), then what mends it. The advice is
// given here and nowhere else.
void reportDataError(video::Console& console, video::VideoService& video, std::string_view heading,
                     const data::DataError& error);

// Explains under `heading` that `folder` holds no catalog: the folder, the rule that made it the
// one FOLIAN uses, and the command that creates a catalog there.
void reportNoCatalog(video::Console& console, video::VideoService& video, std::string_view heading,
                     const catalog::CatalogFolder& folder);

// True when the manual viewer's run status says it never started: it could not be executed, or
// /bin/sh, which runs a FOLIAN_MANUAL command line, found no such program (126, 127).
inline bool viewerDidNotStart(int status) {
  return status < 0 || status == 126 || status == 127;
}

// Explains that an outside program (the manual viewer, the shell) could not be started.
void reportCommandFailure(video::Console& console, video::VideoService& video,
                          const std::vector<std::string>& argv);

}  // namespace folian::ui
