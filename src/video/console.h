#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/date.h"
#include "video/backend.h"
#include "video/colour.h"
#include "video/screen.h"

namespace folian::video {

enum class FrameStyle { kSingle, kDouble };

// Receives the bytes that output at the output position echoes while printer or file echo is on.
class EchoSink {
 public:
  virtual ~EchoSink() = default;
  virtual void newLine() = 0;
  virtual void write(std::string_view text) = 0;
};

// Receives write-at-row-column while it is the selected device (see printer.h).
class DeviceSink {
 public:
  virtual ~DeviceSink() = default;
  virtual void writeAt(int row, int col, std::string_view text) = 0;
};

// The screen, keyboard and output operations every screen routine uses. Text is code page 437
// bytes and is never interpreted: every byte, control codes included, lands in a cell as is.
class Console {
 public:
  explicit Console(Backend& backend);

  // Applies a colour setting ("gr+/n", "bg/n,n/w"); a pair left out keeps its value.
  void setColour(std::string_view setting);
  // Puts back both colours as colour() gave them.
  void setColour(Colour colour) { colour_ = colour; }
  Colour colour() const { return colour_; }

  // Writes `text` at row, col in the standard colour; the output position moves just after it.
  // Text running past column 79 continues on the next row; past the last cell it is dropped.
  // While a device is selected (selectDevice) the text goes to it instead, and the screen and
  // the output position are untouched.
  void say(int row, int col, std::string_view text);
  // A number right-aligned in `width` columns (wider numbers are written whole).
  void sayNumber(int row, int col, std::int64_t value, int width = 10);
  // A date as MM/DD/YY ("  /  /  " when empty).
  void sayDate(int row, int col, const data::Date& date);

  // The border of the rectangle, in the standard colour; the inside and the output position
  // are untouched.
  void frame(int r1, int c1, int r2, int c2, FrameStyle style);

  // New line: column 0 of the next row, scrolling the screen up one row from row 24. While
  // lines keep coming without a key read, the screen is shown now and then (a few dozen times a
  // second), so a long output is seen to move without being drawn for every line; unless the
  // caller shows the frames itself (showOwnFrames).
  void newLine();
  // Text at the output position in the standard colour; the output position moves after it,
  // wrapping to the next row after column 79 and scrolling as newLine does from row 24.
  void write(std::string_view text);
  // Moves the output position as write() of `count` bytes would, scrolling as it does, without
  // drawing them or echoing them: the screen's part of output that no frame would show (a
  // listing clears the screen after each of its echoes).
  void passOutput(std::size_t count);
  int outputRow() const { return cursor_.row; }
  int outputCol() const { return cursor_.col; }

  // Save copies every cell and the cursor position into the one buffer, overwriting it;
  // restore puts them back and empties the buffer; a restore with nothing saved does nothing.
  void saveScreen();
  void restoreScreen();

  // Without waiting: the next key's code, or 0 (the backend may sleep until the next wall-clock
  // second before answering 0, so a polling loop does not spin).
  int readKey();
  // Blocks until a key and returns its code. Text pasted meanwhile is dropped: only the field
  // editor takes a paste, through waitInput().
  int waitKey();
  // Blocks until a key or a paste (see Backend::waitInput).
  Input waitInput();
  void beep();

  // Runs a program (see Backend::runCommand) and repaints the whole screen afterwards.
  int runCommand(const std::vector<std::string>& argv);
  // The same, with `notice` shown on the terminal in the standard colour before the program
  // starts (see Backend::runCommand).
  int runCommand(const std::vector<std::string>& argv, std::string_view notice);

  LocalTime now() const;
  // See Backend::steadyMilliseconds.
  std::int64_t steadyMilliseconds() const;

  // Echo of write()/newLine() to the printer and to the text file; nullptr turns it off.
  void setPrinterEcho(EchoSink* sink) { printerEcho_ = sink; }
  void setFileEcho(EchoSink* sink) { fileEcho_ = sink; }
  // The device of say(): `device`, or the screen again with nullptr.
  void selectDevice(DeviceSink* device) { device_ = device; }

  // Low-level access for the video service emulation (bios.h) and for tests.
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Cursor& cursor() { return cursor_; }
  const Cursor& cursor() const { return cursor_; }

  // Shows the current cells and cursor through the backend.
  void present();
  // True when the screen was last shown a frame's time ago (40 ms) or longer.
  bool frameDue() const;
  // While `own` is true new lines show nothing by themselves: a long output that draws only
  // what its frames show asks frameDue() and calls present() when its screen is complete.
  void showOwnFrames(bool own) { ownFrames_ = own; }
  // For tests: the time between two frames of a long output (40 ms to start with); zero makes
  // every look at the clock find a frame due.
  void setFrameTime(std::chrono::nanoseconds time) { frameTime_ = time; }

 private:
  void scrollUp();
  // Column 0 of the next row, scrolling the screen up one row from the last row.
  void advanceRow();
  // Moves the output position over `count` bytes of output, wrapping and scrolling, and calls
  // draw(from, row, col, length) for each row's run of them, `from` counted from the first.
  template <typename Draw>
  void placeOutput(std::size_t count, Draw&& draw);
  // present(), unless the screen was shown less than a frame's time ago.
  void presentNowAndThen();

  Backend& backend_;
  Screen screen_;
  Cursor cursor_;
  Colour colour_;
  std::optional<std::pair<Screen, Cursor>> saved_;
  EchoSink* printerEcho_ = nullptr;
  EchoSink* fileEcho_ = nullptr;
  DeviceSink* device_ = nullptr;
  std::chrono::steady_clock::time_point lastPresent_{};
  std::chrono::nanoseconds frameTime_;
  unsigned linesSinceClockRead_ = 0;
  bool ownFrames_ = false;
};

}  // namespace folian::video
