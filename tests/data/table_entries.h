#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbf.h"
#include "data/env.h"
#include "support/ntx_walker.h"

namespace folian::testing {

// The entries an index over `field` of `dbf` must hold: one per record, records marked deleted
// included, in (key, record) order.
inline std::vector<WalkedEntry> entriesOf(const data::DbfFile& dbf, std::string_view field) {
  const data::DbfField& keyed = *dbf.findField(field);
  std::vector<WalkedEntry> entries;
  std::string record(dbf.recordLength(), '\0');
  for (std::uint32_t r = 1; r <= dbf.recordCount(); ++r) {
    dbf.readRecord(r, record.data());
    entries.push_back({record.substr(keyed.offset, static_cast<std::size_t>(keyed.length)), r});
  }
  std::sort(entries.begin(), entries.end(), [](const WalkedEntry& a, const WalkedEntry& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  return entries;
}

// The same for the table file `table`.
inline std::vector<WalkedEntry> entriesFromTable(const std::filesystem::path& table,
                                                 std::string_view field) {
  return entriesOf(
      data::DbfFile::open(data::posixEnv().openFile(table, data::OpenMode::kRead, false)), field);
}

}  // namespace folian::testing
