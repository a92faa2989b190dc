#pragma once

#include <string>
#include <vector>

#include "video/clock.h"
#include "video/screen.h"

namespace folian::video {

// Where the console's cells and keys really go: the terminal, or a script in tests. Nothing
// above video/ sees a backend; screens talk to the Console.
class Backend {
 public:
  virtual ~Backend() = default;

  // Makes `screen` and `cursor` what the user sees. Cheap when little has changed.
  virtual void present(const Screen& screen, const Cursor& cursor) = 0;
  // Like present(), but redraws every cell whatever the backend believes is on display: used
  // after another program had the terminal.
  virtual void repaint(const Screen& screen, const Cursor& cursor) { present(screen, cursor); }

  // The next key's DOS code if one is pending. Otherwise waits until a key arrives or the wall
  // clock reaches its next second, whichever is first, and returns the key or 0. Never spins.
  virtual int pollKey() = 0;
  // Blocks until a key arrives and returns its code.
  virtual int waitKey() = 0;

  virtual void beep() = 0;
  virtual LocalTime now() = 0;

  // Leaves full-screen mode, runs argv[0] (looked up on PATH) with the terminal restored and no
  // descriptor of ours inherited, waits for it, and comes back. Returns the exit status, or -1
  // when the program could not be started. The caller redraws afterwards.
  // REQUIRES: !argv.empty().
  virtual int runCommand(const std::vector<std::string>& argv) = 0;
};

}  // namespace folian::video
