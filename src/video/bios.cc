#include "video/bios.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace folian::video {
namespace {

constexpr std::uint16_t kVideoInterrupt = 0x10;
constexpr std::uint8_t kSetCursorShape = 0x01;
constexpr std::uint8_t kReadCursor = 0x03;
constexpr std::uint8_t kScrollDown = 0x07;
constexpr std::uint16_t kHiddenShape = 0x8F8F;

std::uint8_t high(std::uint16_t word) {
  return static_cast<std::uint8_t>(word >> 8);
}
std::uint8_t low(std::uint16_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
std::uint16_t asWord(std::int64_t value) {
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

}  // namespace

int VideoService::INTERRUPT(std::initializer_list<std::int64_t> arguments) {
  if (arguments.size() != 5) return static_cast<int>(arguments.size());
  const std::vector<std::int64_t> a(arguments);
  const Registers out =
      issue(asWord(a[0]), Registers{asWord(a[1]), asWord(a[2]), asWord(a[3]), asWord(a[4])});
  return static_cast<std::int16_t>(out.ax);
}

int VideoService::INTR(int INT_NUM, int AH, int AL, int BH, int BL, int CH, int CL, int DH,
                       int DL) {
  auto pack = [](int hi, int lo) { return static_cast<std::int64_t>(hi) * 256 + lo; };
  return INTERRUPT({INT_NUM, pack(AH, AL), pack(BH, BL), pack(CH, CL), pack(DH, DL)});
}

void VideoService::clearWindow(int r1, int c1, int r2, int c2) {
  INTR(16, 7, 0, 7, 0, r1, c1, r2, c2);
}

bool VideoService::CURSOFF() {
  if (state_.visible == 1) {
    Registers read;
    read.ax = kReadCursor << 8;  // BH = 0: display page 0
    state_.savedShape = issue(kVideoInterrupt, read).cx;
    Registers hide;
    hide.ax = kSetCursorShape << 8;
    hide.cx = kHiddenShape;
    issue(kVideoInterrupt, hide);
  }
  state_.visible = 0;
  return false;
}

bool VideoService::CURSON() {
  if (state_.visible == 0) {
    Registers show;
    show.ax = kSetCursorShape << 8;
    show.cx = state_.savedShape;
    issue(kVideoInterrupt, show);
  }
  state_.visible = 1;
  return true;
}

VideoService::Registers VideoService::issue(std::uint16_t n, Registers in) {
  // Only the video service is emulated; any other interrupt leaves the registers as they were.
  if (n != kVideoInterrupt) return in;
  return videoService(in);
}

VideoService::Registers VideoService::videoService(Registers in) {
  Registers out = in;
  Cursor& cursor = console_.cursor();
  switch (high(in.ax)) {
    case kSetCursorShape:
      cursor.shape = in.cx;
      break;
    case kReadCursor:  // page 0 is the only page
      out.cx = cursor.shape;
      out.dx = static_cast<std::uint16_t>((cursor.row << 8) | cursor.col);
      break;
    case kScrollDown:
      scrollWindowDown(low(in.ax), high(in.bx), high(in.cx), low(in.cx), high(in.dx), low(in.dx));
      break;
    default:
      break;
  }
  return out;
}

void VideoService::scrollWindowDown(int lines, std::uint8_t attr, int r1, int c1, int r2, int c2) {
  r2 = std::min(r2, kRows - 1);
  c2 = std::min(c2, kCols - 1);
  if (r1 > r2 || c1 > c2) return;
  const int height = r2 - r1 + 1;
  // Zero lines, or at least the window's height, blank the whole window.
  if (lines == 0 || lines > height) lines = height;
  Screen& screen = console_.screen();
  // A screen known to be blank stays as it is when it is blanked in the same attribute: a
  // listing clears the whole screen twice for every record.
  if (screen.allBlank() && Cell{' ', attr} == Cell{}) return;
  // Row by row: the cells of one row's part of the window lie side by side.
  const int width = c2 - c1 + 1;
  for (int r = r2; r >= r1; --r) {
    if (r - lines >= r1) {
      const Cell* from = &std::as_const(screen).at(r - lines, c1);
      std::copy(from, from + width, &screen.at(r, c1));
    } else {
      screen.fill(r, c1, width, Cell{' ', attr});
    }
  }
}

}  // namespace folian::video
