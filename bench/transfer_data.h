#pragma once

#include <cstdint>
#include <filesystem>

#include "dataset.h"

// The CSV a benchmark imports: the export of the benchmark catalog of `files`, made once beside
// it (regular.csv), as folian-admin export writes it.
namespace folian::bench {

std::filesystem::path ensureCsv(const DatasetFiles& files);

// Imports the CSV at `csv` into the catalog folder `directory` (created with an empty catalog
// when it has none), as folian-admin import does. Returns the records added.
std::uint64_t importCsv(const std::filesystem::path& directory, const std::filesystem::path& csv);

}  // namespace folian::bench
