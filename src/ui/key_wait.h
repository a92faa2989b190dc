#pragma once

#include <functional>

#include "video/console.h"

namespace folian::ui {

// Which reads of the keyboard redraw the clock.
enum class ClockRedraw {
  kEveryRead,        // after every read, the one that finds the key included
  kReadsWithoutKey,  // only after the reads that find no key
};

// Reads the keyboard without waiting, over and over, until a read finds a key, and returns it;
// `drawClock` runs as `redraw` says. The clock is also drawn once before the first read: a read
// that finds no key may sleep until the next second, and the clock should not be missing
// meanwhile.
int waitKeyWithClock(video::Console& console, const std::function<void()>& drawClock,
                     ClockRedraw redraw = ClockRedraw::kEveryRead);

// The clock of row 5 of the type list, the title picker and the print menu: "[" at 5,65 in
// "gr+/n", the clock text at 5,66 in "bg/n", "]" at 5,77 in "gr+/n"; the colour is "bg/n" after.
void drawBracketedClock(video::Console& console);

}  // namespace folian::ui
