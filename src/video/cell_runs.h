#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "video/screen.h"

namespace folian::video {

// Runs of cells written at once, sixteen or eight cells a step where the processor has SSE2: a
// long output echoed on the screen, and every clear window, pass through here.

// Sets the `count` cells from `first` to `cell`.
void fillCells(Cell* first, std::size_t count, Cell cell);

// Writes each byte of `bytes` into a cell from `first` on, every cell in `attr`.
void writeCells(Cell* first, std::string_view bytes, std::uint8_t attr);

}  // namespace folian::video
