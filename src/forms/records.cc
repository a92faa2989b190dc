#include "forms/records.h"

namespace folian::forms {

// The forms are not built yet: the hand-over closes at once, as every form closes, putting back
// the screen its caller saved.
void RECORDS(ui::Session& session, const std::optional<Pick>& pick) {
  (void)pick;
  session.console.setColour("g/n");
  session.video.clearWindow(0, 0, 24, 79);
  session.console.restoreScreen();
}

}  // namespace folian::forms
