#include "video/console.h"

#include <algorithm>
#include <string>

namespace folian::video {
namespace {

constexpr int kCells = kRows * kCols;

// How often a long output shows the screen, and how many lines pass between two looks at the
// clock (reading it costs more than a line).
constexpr auto kFrameTime = std::chrono::milliseconds(40);
constexpr unsigned kLinesPerClockRead = 64;

struct FrameGlyphs {
  std::uint8_t topLeft, top, topRight, side, bottomRight, bottom, bottomLeft;
};

// Code page 437 box-drawing bytes: ┌─┐│┘─└ and ╔═╗║╝═╚.
constexpr FrameGlyphs kSingleFrame = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0};
constexpr FrameGlyphs kDoubleFrame = {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8};

}  // namespace

Console::Console(Backend& backend) : backend_(backend), frameTime_(kFrameTime) {}

void Console::setColour(std::string_view setting) {
  colour_ = applyColourSetting(colour_, setting);
}

void Console::say(int row, int col, std::string_view text) {
  if (device_ != nullptr) {
    device_->writeAt(row, col, text);
    return;
  }
  const long start = static_cast<long>(row) * kCols + col;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long cell = start + static_cast<long>(i);
    if (cell < 0 || cell >= kCells) continue;
    screen_.put(static_cast<int>(cell / kCols), static_cast<int>(cell % kCols),
                static_cast<std::uint8_t>(text[i]), colour_.standard);
  }
  // Past the last cell the output position stays on it.
  const long after = std::clamp(start + static_cast<long>(text.size()), 0L, kCells - 1L);
  cursor_.row = static_cast<int>(after / kCols);
  cursor_.col = static_cast<int>(after % kCols);
}

void Console::sayNumber(int row, int col, std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  }
  say(row, col, digits);
}

void Console::sayDate(int row, int col, const data::Date& date) {
  say(row, col, data::toDisplayDate(date));
}

void Console::frame(int r1, int c1, int r2, int c2, FrameStyle style) {
  const FrameGlyphs& glyphs = style == FrameStyle::kDouble ? kDoubleFrame : kSingleFrame;
  const std::uint8_t attr = colour_.standard;
  for (int c = c1 + 1; c < c2; ++c) {
    screen_.put(r1, c, glyphs.top, attr);
    screen_.put(r2, c, glyphs.bottom, attr);
  }
  for (int r = r1 + 1; r < r2; ++r) {
    screen_.put(r, c1, glyphs.side, attr);
    screen_.put(r, c2, glyphs.side, attr);
  }
  screen_.put(r1, c1, glyphs.topLeft, attr);
  screen_.put(r1, c2, glyphs.topRight, attr);
  screen_.put(r2, c2, glyphs.bottomRight, attr);
  screen_.put(r2, c1, glyphs.bottomLeft, attr);
}

void Console::scrollUp() {
  screen_.scrollUp();
}

void Console::advanceRow() {
  if (cursor_.row >= kRows - 1) {
    scrollUp();
    cursor_.row = kRows - 1;
  } else {
    ++cursor_.row;
  }
  cursor_.col = 0;
}

void Console::newLine() {
  advanceRow();
  if (printerEcho_ != nullptr) printerEcho_->newLine();
  if (fileEcho_ != nullptr) fileEcho_->newLine();
  if (!ownFrames_ && ++linesSinceClockRead_ >= kLinesPerClockRead) {
    linesSinceClockRead_ = 0;
    presentNowAndThen();
  }
}

template <typename Draw>
void Console::placeOutput(std::size_t count, Draw&& draw) {
  // One row's run at a time. A run that fills its row to column 79 leaves the position just past
  // it, and the wrap to the next row waits for the next byte: so a line of exactly 80 characters
  // followed by a new line takes one row, not two.
  for (std::size_t done = 0; done < count;) {
    if (cursor_.col >= kCols) advanceRow();
    if (cursor_.col < 0) {  // off the row: the byte is lost
      ++done;
      ++cursor_.col;
      continue;
    }
    const std::size_t run = std::min(count - done, static_cast<std::size_t>(kCols - cursor_.col));
    draw(done, cursor_.row, cursor_.col, run);
    done += run;
    cursor_.col += static_cast<int>(run);
  }
}

void Console::write(std::string_view text) {
  placeOutput(text.size(), [&](std::size_t from, int row, int col, std::size_t length) {
    screen_.putRun(row, col, text.substr(from, length), colour_.standard);
  });
  if (printerEcho_ != nullptr) printerEcho_->write(text);
  if (fileEcho_ != nullptr) fileEcho_->write(text);
}

void Console::passOutput(std::size_t count) {
  placeOutput(count, [](std::size_t, int, int, std::size_t) {});
}

void Console::saveScreen() {
  saved_.emplace(screen_, cursor_);
}

void Console::restoreScreen() {
  if (!saved_) return;
  screen_ = saved_->first;
  // Only the position comes back: the shape belongs to the cursor routines.
  cursor_.row = saved_->second.row;
  cursor_.col = saved_->second.col;
  saved_.reset();
}

int Console::readKey() {
  present();
  return backend_.pollKey();
}

int Console::waitKey() {
  present();
  return backend_.waitKey();
}

Input Console::waitInput() {
  present();
  return backend_.waitInput();
}

void Console::beep() {
  backend_.beep();
}

int Console::runCommand(const std::vector<std::string>& argv) {
  const int status = backend_.runCommand(argv);
  backend_.repaint(screen_, cursor_);
  return status;
}

int Console::runCommand(const std::vector<std::string>& argv, std::string_view notice) {
  const int status =
      backend_.runCommand(argv, CommandNotice{std::string(notice), colour_.standard});
  backend_.repaint(screen_, cursor_);
  return status;
}

LocalTime Console::now() const {
  return backend_.now();
}

std::int64_t Console::steadyMilliseconds() const {
  return backend_.steadyMilliseconds();
}

void Console::present() {
  backend_.present(screen_, cursor_);
  lastPresent_ = std::chrono::steady_clock::now();
}

bool Console::frameDue() const {
  return std::chrono::steady_clock::now() - lastPresent_ >= frameTime_;
}

void Console::presentNowAndThen() {
  if (frameDue()) present();
}

}  // namespace folian::video
