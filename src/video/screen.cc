#include "video/screen.h"

#include <algorithm>

namespace folian::video {

bool cursorHidden(std::uint16_t shape) {
  const std::uint8_t start = static_cast<std::uint8_t>(shape >> 8);
  return shape == 0x8F8F || (start & 0x20) != 0;
}

Screen::Screen() = default;

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  at(row, col) = Cell{ch, attr};
}

void Screen::putRun(int row, int col, std::string_view text, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col >= kCols) return;
  std::size_t skip = 0;
  if (col < 0) {
    skip = static_cast<std::size_t>(-col);
    col = 0;
  }
  if (skip >= text.size()) return;
  const std::size_t count = std::min(text.size() - skip, static_cast<std::size_t>(kCols - col));
  Cell* cell = &at(row, col);
  for (std::size_t i = 0; i < count; ++i) {
    cell[i] = Cell{static_cast<std::uint8_t>(text[skip + i]), attr};
  }
}

void Screen::scrollUp() {
  Cell* last = &cells_[static_cast<std::size_t>(top_ * kCols)];
  std::fill(last, last + kCols, Cell{});
  top_ = top_ + 1 < kRows ? top_ + 1 : 0;
}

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
