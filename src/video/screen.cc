/*
 * Holds the screen's cells as a ring of rows. Scrolling moves top_ instead of copying cells, and
 * blankRows_ keeps one bit per stored row so that blanking a blank row again costs nothing.
 */
#include "video/screen.h"

#include <algorithm>
#include <cstddef>

#include "video/cell_runs.h"

namespace folian::video {

bool cursorHidden(std::uint16_t shape) {
  const std::uint8_t start = static_cast<std::uint8_t>(shape >> 8);
  // 0x8F8F needs its own test because its start byte, 0x8F, lacks bit 0x20.
  return shape == 0x8F8F || (start & 0x20) != 0;
}

Screen::Screen() = default;

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  at(row, col) = Cell{ch, attr};
}

// Checks no bounds, unlike put: the whole run must lie within the row. A set bit must mean that
// every cell of the stored row is blank, since the early return relies on it.
void Screen::fill(int row, int col, int count, Cell cell) {
  const std::uint32_t bit = 1u << storedRow(row);
  const bool wholeRowBlank = col == 0 && count == kCols && cell == Cell{};
  if (wholeRowBlank && (blankRows_ & bit) != 0) return;
  fillCells(&cells_[index(row, col)], static_cast<std::size_t>(count), cell);
  if (wholeRowBlank) {
    blankRows_ |= bit;
  } else {
    blankRows_ &= ~bit;
  }
}

void Screen::putRun(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col >= kCols) return;
  std::size_t skip = 0;
  if (col < 0) {
    // At col -3, "ABCDE" loses three characters and "DE" lands at column 0.
    skip = static_cast<std::size_t>(-col);
    col = 0;
  }
  if (skip >= text.size()) return;
  const std::size_t count = std::min(text.size() - skip, static_cast<std::size_t>(kCols - col));
  if (count == 0) return;
  writeCells(&at(row, col), text.substr(skip, count), attr);
}

void Screen::scrollUp() {
  // The row that drops out at the top comes back as the blank last row.
  fill(0, 0, kCols, Cell{});
  // Steps only after the fill, while row 0 still names the outgoing row.
  top_ = top_ + 1 < kRows ? top_ + 1 : 0;
}

// Compares rows as displayed, so screens with different top_ can be equal.
bool Screen::operator==(const Screen& other) const {
  for (int row = 0; row < kRows; ++row) {
    if (!std::equal(&at(row, 0), &at(row, 0) + kCols, &other.at(row, 0))) return false;
  }
  return true;
}

std::string Screen::rowText(int row) const {
  return text(row, 0, kCols);
}

std::string Screen::text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c < kCols; ++c) {
    out.push_back(static_cast<char>(at(row, c).ch));
  }
  return out;
}

}  // namespace folian::video
