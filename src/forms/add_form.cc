#include "forms/add_form.h"

namespace folian::forms {

// The add form is not built yet: the hand-over closes at once, as every form closes, putting
// back the screen its caller saved.
void ADDDOC(ui::Session& session) {
  session.console.setColour("g/n");
  session.video.clearWindow(0, 0, 24, 79);
  session.console.restoreScreen();
}

}  // namespace folian::forms
