#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace folian::video {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// One text-screen cell: a code page 437 byte and a DOS attribute (foreground 0-15 in the low
// nibble, background 0-7 in bits 4-6).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The cursor as the video service sees it: a position and a shape (high byte start scan line,
// low byte end scan line).
struct Cursor {
  int row = 0;
  int col = 0;
  std::uint16_t shape = 0x0607;
  bool operator==(const Cursor&) const = default;
};

// True when `shape` makes the cursor invisible (8F8Fh, or any start byte with bit 5 set).
bool cursorHidden(std::uint16_t shape);

// The 80x25 grid of cells. Writes outside the grid are dropped.
//
// The rows are kept as a ring: scrolling up moves the ring's first row instead of copying the
// grid, so a long run of output costs the same for every line.
class Screen {
 public:
  Screen();
  Cell& at(int row, int col) {
    markWritten(row);
    return cells_[index(row, col)];
  }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
  // Writes the bytes of `text` in `attr` from row, col on; those past column 79 are dropped.
  void putRun(int row, int col, std::string_view text, std::uint8_t attr);
  // Sets `count` cells of a row from `col` to `cell`. Blanking a whole row that is blank
  // already costs nothing, so clearing a screen that is mostly blank is cheap.
  // REQUIRES: the cells lie on the row (0 <= col, col + count <= 80).
  void fill(int row, int col, int count, Cell cell);
  // True when every cell is known to be a blank in light grey on black.
  bool allBlank() const { return blankRows_ == (1u << kRows) - 1; }
  // Moves every row up one, row 0 dropping out, and blanks the last row (light grey on black).
  void scrollUp();
  // The 80 CP437 bytes of a row.
  std::string rowText(int row) const;
  // `length` bytes of a row from `col`.
  std::string text(int row, int col, int length) const;
  // Equal when every cell shows the same, wherever the ring starts.
  bool operator==(const Screen& other) const;

 private:
  int storedRow(int row) const { return row + top_ < kRows ? row + top_ : row + top_ - kRows; }
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(storedRow(row) * kCols + col);
  }
  void markWritten(int row) { blankRows_ &= ~(1u << storedRow(row)); }

  std::array<Cell, kRows * kCols> cells_;
  int top_ = 0;  // the stored row that shows as row 0
  // Bit i: stored row i is certainly all Cell{} (it may be blank without its bit set).
  std::uint32_t blankRows_ = (1u << kRows) - 1;
};

}  // namespace folian::video
