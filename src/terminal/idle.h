#pragma once

#include <ctime>

namespace folian::terminal {

// How long to wait, in whole milliseconds rounded up, from `now` until the wall clock reaches
// its next whole second: 1 to 1000 (a full second when `now` is exactly on one).
int millisecondsToNextSecond(const std::timespec& now);

// The same, from the current wall-clock time.
int millisecondsToNextSecond();

}  // namespace folian::terminal
