#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folian::data {

// The maintenance work of folian-admin on the seven files of a catalog folder.

// Creates UTILITY.DBF (rows COMPUTER and REGULAR, no dates), REGULAR.DBF, COMPUTER.DBF and the
// four indexes in `directory` (created when missing); with `sample`, fills both catalogs with
// the sample collection. Refuses (DataError kInvalidArgument listing them) when any of the
// files exists, and then creates nothing; a failure part way removes what it created.
void initCatalogs(const std::filesystem::path& directory, bool sample);

// Verifies every table and index: headers, every record readable, index order, one key per
// record, keys equal to their fields. Returns one line per problem; empty when all is well.
std::vector<std::string> checkCatalogs(const std::filesystem::path& directory);

// Rebuilds the four indexes from their tables, reading nothing of the old index files.
// Returns one line per index rebuilt.
std::vector<std::string> reindexCatalogs(const std::filesystem::path& directory);

// Cuts off what a write cut short left after a table's last committed record (a part record,
// or records whose count was never written). Returns one line per table changed.
std::vector<std::string> repairTables(const std::filesystem::path& directory);

}  // namespace folian::data
