#pragma once

// folian-admin trash and undelete: the entries of a catalog's trash (catalog/trash.h) listed,
// emptied, and put back into the catalog.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "data/date.h"
#include "data/env.h"

namespace folian::admin {

// One entry of a trash, as stored.
struct TrashEntry {
  std::uint32_t number = 0;  // its record number in the trash table, from 1
  std::string happened;      // "DELETED" or "CHANGED"
  data::Date date;
  std::string time;                                               // "hh:mm:ss"
  std::array<std::string, catalog::kRecordFields.size()> fields;  // as stored, blanks cut
};

// The live entries of the trash of `catalog` in `directory`, newest first; none when the catalog
// has no trash yet. The trash is read as check reads a table. Throws DataError: a write of it (or
// of its catalog, in the same step) was cut off, it is in use by a program that writes it, or it
// is no trash table.
std::vector<TrashEntry> readTrash(const std::filesystem::path& directory,
                                  const catalog::Catalog& catalog,
                                  data::Env& env = data::posixEnv());

enum class TrashOutput { kLines, kJson };

// Prints `entries` to `out`, in UTF-8: one line each ("12  DELETED  2024-05-01 14:03:09  TITLE |
// AUTHOR | TYPE"), or one JSON array of objects with "entry", "happened", "date", "time" and the
// six fields by their names, as export writes them.
void printTrash(const std::vector<TrashEntry>& entries, TrashOutput output, std::FILE* out);

// Takes out of the trash of `catalog` every entry, or with `olderThanDays` those made more than
// that many days before `today`, and packs the trash table. Returns how many it took. Refused
// (kLocked) while FOLIAN or another program holds the catalog. Throws DataError.
std::size_t emptyTrash(const std::filesystem::path& directory, const catalog::Catalog& catalog,
                       std::optional<int> olderThanDays, const data::Date& today,
                       data::Env& env = data::posixEnv());

// folian-admin undelete: appends the entries `numbers` of the trash of `catalog` to the catalog's
// table as records, with both its indexes, and marks them deleted in the trash, all in one write
// step (data::WriteStep): a failure or a kill at any point leaves every entry in the trash and
// none back, or every one back and none in the trash. An entry is marked, not packed away, so
// every other entry keeps the number the trash listed it under, and a number given twice, or
// again later, is refused. Refused, changing nothing: a number that is no live entry, or
// (kLocked) while FOLIAN or another program holds the catalog. Returns the titles put back, as
// UTF-8. Throws DataError.
std::vector<std::string> undeleteEntries(const std::filesystem::path& directory,
                                         const catalog::Catalog& catalog,
                                         const std::vector<std::uint32_t>& numbers,
                                         data::Env& env = data::posixEnv());

// The days from `from` to `to` (negative when `to` is earlier).
long daysBetween(const data::Date& from, const data::Date& to);

}  // namespace folian::admin
