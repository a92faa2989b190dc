/*
 * Turns the cursor off before the notice is drawn; WARSCRN then runs the rest.
 */
#include "app/start.h"

#include "app/notice.h"

namespace folian::app {

void runProgram(ui::Session& session, const std::function<void(ui::Session&)>& afterNotice) {
  session.video.CURSOFF();
  WARSCRN(session, afterNotice);
}

}  // namespace folian::app
