#pragma once

// Records of chosen titles and types for the print tests, and the values as a table stores them.

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "data/table.h"

namespace folian::print::testing {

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
