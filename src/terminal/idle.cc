/*
 * Measures how much of the current wall-clock second is left.
 */
#include "terminal/idle.h"

#include <time.h>

namespace folian::terminal {

int millisecondsToNextSecond(const std::timespec& now) {
  constexpr long kNanosPerSecond = 1'000'000'000;
  constexpr long kNanosPerMilli = 1'000'000;
  long nanos = now.tv_nsec;
  if (nanos < 0 || nanos >= kNanosPerSecond) nanos = 0;
  const long remaining = kNanosPerSecond - nanos;
  // Rounding up keeps the wait from ending early: at 999,999,999 ns one nanosecond remains, which
  // gives 1 ms, not 0.
  return static_cast<int>((remaining + kNanosPerMilli - 1) / kNanosPerMilli);
}

int millisecondsToNextSecond() {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return millisecondsToNextSecond(now);
}

}  // namespace folian::terminal
