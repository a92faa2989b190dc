/*
 * Polls the keyboard while keeping a clock on display, and draws the bracketed clock that such a
 * wait can use.
 */
#include "ui/key_wait.h"

#include "video/clock.h"

namespace folian::ui {

int waitKeyWithClock(video::Console& console, const std::function<void()>& drawClock,
                     ClockRedraw redraw) {
  drawClock();
  for (;;) {
    const int key = console.readKey();
    if (key == 0 || redraw == ClockRedraw::kEveryRead) drawClock();
    if (key != 0) return key;
  }
}

void drawBracketedClock(video::Console& console) {
  console.setColour("gr+/n");
  console.say(5, 65, "[");
  console.setColour("bg/n");
  // The clock text takes 11 columns, 66 to 76, right up to the closing bracket.
  console.say(5, 66, video::clockText(console.now()));
  console.setColour("gr+/n");
  console.say(5, 77, "]");
  console.setColour("bg/n");
}

}  // namespace folian::ui
