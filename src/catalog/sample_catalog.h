#pragma once

#include <span>
#include <string_view>

#include "catalog/catalog.h"

namespace folian::catalog {

// One record of the sample collection, upper case as the forms store it.
struct SampleRecord {
  std::string_view title, author, type, desc, loc, com;
};

// A small invented collection for `catalog`: every type present, more than a screenful of
// titles in one type, and two records that share a title.
std::span<const SampleRecord> sampleRecords(const Catalog& catalog);

}  // namespace folian::catalog
