/*
 * Shows a fixed Screen on the real terminal backend, then loops: take a key, change the cursor or
 * a row of text, present again. One Screen and one Cursor last for the whole run, so a later
 * present still carries the earlier changes. Leaving drive(), by return or by exception, destroys
 * the backend before runBackendDriver() returns a status or prints the error.
 */
#include "e2e/backend_driver.h"

#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "terminal/terminal.h"
#include "video/screen.h"

namespace folian::e2e {
namespace {

void say(video::Screen& screen, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.put(row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
  }
}

// Row 0: a double-line top edge in 0Eh. Row 1: "Hello" at 6 in 0Eh. Row 2: "bar" in 70h.
// Row 3: "box" in 4Eh. Row 4: the bytes 10h 11h 18h 19h 07h 1Bh 00h 7Fh 0Dh 0Ah at 0 in 07h.
// Row 24, col 79: 'Z'. The cursor hidden.
video::Screen testScreen() {
  video::Screen screen;
  screen.put(0, 0, 0xC9, 0x0E);
  for (int col = 1; col < 79; ++col) screen.put(0, col, 0xCD, 0x0E);
  screen.put(0, 79, 0xBB, 0x0E);
  say(screen, 1, 6, "Hello", 0x0E);
  say(screen, 2, 0, "bar", 0x70);
  say(screen, 3, 0, "box", 0x4E);
  // These are put one by one because the 00h would end a string literal passed to say().
  const std::uint8_t controls[] = {0x10, 0x11, 0x18, 0x19, 0x07, 0x1B, 0x00, 0x7F, 0x0D, 0x0A};
  for (int i = 0; i < 10; ++i) screen.put(4, i, controls[i], 0x07);
  screen.put(24, 79, 'Z', 0x07);
  return screen;
}

std::string twoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

int drive(bool clock) {
  auto backend = terminal::openTerminal();
  video::Screen screen = testScreen();
  video::Cursor cursor{0, 0, 0x2000};
  backend->present(screen, cursor);
  for (;;) {
    int key = 0;
    if (clock) {
      // A result of 0 means no key yet. The loop has no sleep of its own, so its pace rests on the
      // backend's calls.
      while ((key = backend->pollKey()) == 0) {
        const video::LocalTime now = backend->now();
        say(screen, 24, 0,
            twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second), 0x07);
        backend->present(screen, cursor);
      }
    } else {
      key = backend->waitKey();
    }
    switch (key) {
      case 'q':
        return 0;
      case 't':
        throw std::runtime_error("driver asked to throw");
      case 'c':
        cursor = video::Cursor{12, 5, 0x0607};
        break;
      case 'h':
        cursor.shape = 0x2000;
        break;
      case 'r':
      case 'x': {
        const int status = key == 'r' ? backend->runCommand({"sh", "-c", "printf ran; exit 3"})
                                      : backend->runCommand({"folian-no-such-program-anywhere"});
        // The trailing blanks cover a longer status: 3 drawn over -1 would otherwise read "status
        // 31".
        say(screen, 11, 0, "status " + std::to_string(status) + "   ", 0x07);
        break;
      }
      default:
        say(screen, 10, 0, "key " + std::to_string(key) + "     ", 0x07);
    }
    backend->present(screen, cursor);
  }
}

}  // namespace

int runBackendDriver(bool clock) {
  // SIGQUIT and SIGBUS dump core by default, and the tests end the driver with both, so the core
  // size limit is set to zero first.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  try {
    return drive(clock);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "driver: %s\n", error.what());
    return 2;
  }
}

}  // namespace folian::e2e
