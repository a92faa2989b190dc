#include "video/cell_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folian::video {
namespace {

// A run of `count` cells written from `at` into a row of marked cells: the run must hold what
// `expected(i)` gives and every cell around it keep its mark.
template <typename Expected>
void expectRun(const std::vector<Cell>& row, std::size_t at, std::size_t count, Expected&& expected,
               const std::string& what) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const bool inside = i >= at && i < at + count;
    const Cell want = inside ? expected(i - at) : Cell{'#', 0x5A};
    ASSERT_EQ(row[i], want) << what << ": cell " << i << " of a run of " << count << " from " << at;
  }
}

// Eight cells a step, then one by one; sixteen a step for bytes: runs of every length up to
// three steps and a tail, from each place of a word.
TEST(CellRunsTest, FillSetsExactlyTheCellsOfTheRun) {
  for (std::size_t at = 0; at < 8; ++at) {
    for (std::size_t count = 0; count <= 40; ++count) {
      std::vector<Cell> row(64, Cell{'#', 0x5A});
      fillCells(row.data() + at, count, Cell{'x', 0x1E});
      expectRun(
          row, at, count,
          [](std::size_t) {
            return Cell{'x', 0x1E};
          },
          "fill");
    }
  }
}

TEST(CellRunsTest, WriteTakesEachByteInOrderWithTheAttribute) {
  std::string bytes;
  for (int i = 0; i < 56; ++i)
    bytes.push_back(static_cast<char>(i * 37 + 5));  // every byte differs
  for (std::size_t at = 0; at < 8; ++at) {
    for (std::size_t count = 0; count <= 56; ++count) {
      std::vector<Cell> row(80, Cell{'#', 0x5A});
      writeCells(row.data() + at, std::string_view(bytes).substr(0, count), 0x8F);
      expectRun(
          row, at, count,
          [&](std::size_t i) {
            return Cell{static_cast<std::uint8_t>(bytes[i]), 0x8F};
          },
          "write");
    }
  }
}

}  // namespace
}  // namespace folian::video
