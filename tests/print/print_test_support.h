#pragma once

// Helpers of the print screens' tests: screen rows as the tables give them, and a catalog with
// records of chosen titles and types.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "data/table.h"
#include "video/colour.h"
#include "video/console.h"
#include "video/text.h"

namespace folian::print::testing {

// What one row of a screen table says: `text` (UTF-8 as written in the tables) at row, col, every
// cell of it in `colour`.
struct Shown {
  int row;
  int col;
  std::string_view colour;
  std::string_view text;
};

// The attribute a colour setting's standard pair gives.
inline std::uint8_t attributeOf(std::string_view colour) {
  return video::applyColourSetting({}, colour).standard;
}

// Checks every row of `rows` and reports each one that differs, with what the screen holds.
inline void expectShown(const video::Console& console, std::initializer_list<Shown> rows) {
  for (const Shown& row : rows) {
    const std::string want = video::cp437(row.text);
    const std::string got = console.screen().text(row.row, row.col, static_cast<int>(want.size()));
    std::string wrongColour;
    for (int c = row.col; c < row.col + static_cast<int>(want.size()) && c < video::kCols; ++c) {
      if (console.screen().at(row.row, c).attr != attributeOf(row.colour)) {
        wrongColour += " " + std::to_string(c);
      }
    }
    EXPECT_EQ(got, want) << "text at " << row.row << "," << row.col;
    EXPECT_EQ(wrongColour, "") << "columns not in " << row.colour << " on row " << row.row
                               << " from " << row.col;
  }
}

// One record as the tests add it.
struct Record {
  std::string title;
  std::string type;
  std::string desc{};
  std::string loc{};
  std::string com{};
  std::string author{};
};

// Appends `records` to the catalog's table through the engine, with both its indexes open.
inline void addRecords(data::Table& table, const catalog::Catalog& catalog,
                       const std::vector<Record>& records) {
  table.open(catalog.table, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
  for (const Record& r : records) {
    table.appendRecord({{catalog::kTitle, r.title},
                        {catalog::kAuthor, r.author},
                        {catalog::kType, r.type},
                        {catalog::kDesc, r.desc},
                        {catalog::kLoc, r.loc},
                        {catalog::kCom, r.com}});
  }
  table.close();
}

// `value` blank-padded to `width`.
inline std::string stored(std::string value, std::size_t width) {
  value.resize(width, ' ');
  return value;
}

}  // namespace folian::print::testing
