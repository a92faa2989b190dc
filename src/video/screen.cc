#include "video/screen.h"

namespace folian::video {

bool cursorHidden(std::uint16_t shape) {
  const std::uint8_t start = static_cast<std::uint8_t>(shape >> 8);
  return shape == 0x8F8F || (start & 0x20) != 0;
}

Screen::Screen() = default;

Cell& Screen::at(int row, int col) { return cells_[static_cast<std::size_t>(row * kCols + col)]; }

const Cell& Screen::at(int row, int col) const {
  return cells_[static_cast<std::size_t>(row * kCols + col)];
}

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
  at(row, col) = Cell{ch, attr};
}

std::string Screen::rowText(int row) const { return text(row, 0, kCols); }

std::string Screen::text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c < kCols; ++c) {
    out.push_back(static_cast<char>(at(row, c).ch));
  }
  return out;
}

}  // namespace folian::video
