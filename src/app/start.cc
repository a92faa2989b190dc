#include "app/start.h"

#include "app/notice.h"

namespace folian::app {

void runProgram(Session& session, const std::function<void(Session&)>& afterNotice) {
  session.video.CURSOFF();
  WARSCRN(session, afterNotice);
}

void endProgram(Session& session) {
  session.video.clearWindow(0, 0, 24, 79);
  session.video.CURSON();
  throw ProgramEnd{};
}

}  // namespace folian::app
