/*
 * Draws the picked record in a window from row 14 and waits for a key, as the body given to
 * runPickedForm.
 */
#include "forms/view_form.h"

#include <string>

#include "forms/form_steps.h"
#include "forms/record_window.h"
#include "video/field_editor.h"

namespace folian::forms {

void VUEDOC(ui::Session& session, const std::optional<Pick>& pick) {
  runPickedForm(session, pick, Cursor::kHidden, [&](std::string&) {
    video::Console& console = session.console;
    session.video.clearWindow(0, 0, 24, 79);
    blackOutAbove(console, kViewTop);
    writeRecordLines(console, session.table, kViewTop, video::Picture::kUpper);
    // Drawn after the label lines, which start with a blank in column 0 and would wipe the left
    // border.
    drawWindowFrame(console, kViewTop, "[ VIEW a Record ]");
    console.say(kViewTop + 9, 44, "[ Press any key to continue......]");
    console.newLine();
    console.waitKey();
  });
}

}  // namespace folian::forms
