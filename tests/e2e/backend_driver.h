#pragma once

namespace folian::e2e {

// A small program over the real terminal backend, run in a child on a pseudo-terminal. It
// draws a fixed test screen (see backend_driver.cc) and then answers keys:
//   'q' ends with status 0;  't' throws, caught at the top, status 2;
//   'c' shows the cursor at 12,5;  'h' hides it;
//   'r' runs `sh -c "printf ran; exit 3"` and shows "status N" at 11,0;
//   'x' runs a program that does not exist and shows its status the same way;
//   any other key shows "key N" (its DOS code) at 10,0.
// With `clock` it polls instead of waiting, drawing the time "hh:mm:ss" at 24,0 between polls.
int runBackendDriver(bool clock);

}  // namespace folian::e2e
