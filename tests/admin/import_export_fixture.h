#pragma once

// What the tests of export and import share: records put straight into a table, the export as
// text, an import of a text, the records and files of a folder as bytes, and the indexes
// checked by the independent walker.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "admin/export.h"
#include "admin/import.h"
#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/dbf.h"
#include "data/env.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::admin {

// Appends `records` (whole records, flag first) to table `table` in `dir` as another program
// would, then rebuilds the indexes.
inline void putRecords(const std::filesystem::path& dir, std::string_view table,
                       const std::vector<std::string>& records) {
  {
    data::DbfFile dbf = data::DbfFile::open(data::posixEnv().openFile(
        dir / (std::string(table) + ".DBF"), data::OpenMode::kReadWrite, false));
    for (const std::string& record : records) dbf.append(record);
  }
  reindexCatalogs(dir);
}

// Marks record `record` (from 1) of the table at `path` deleted.
inline void markDeleted(const std::filesystem::path& path, std::uint32_t record) {
  data::DbfFile dbf =
      data::DbfFile::open(data::posixEnv().openFile(path, data::OpenMode::kReadWrite, false));
  dbf.writeInRecord(record, 0, "*");
}

inline std::string exportText(const std::filesystem::path& dir, const catalog::Catalog& catalog,
                              RecordFormat format, ExportOrder order = ExportOrder::kRecord) {
  std::string text;
  exportRecords(dir, catalog, format, order, [&](std::string_view bytes) { text += bytes; });
  return text;
}

// Hands out `text` in pieces of 7 bytes.
inline ReadBytes readerOf(std::string text) {
  return [text = std::move(text), at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t take = std::min({std::size_t{7}, size, text.size() - at});
    text.copy(buffer, take, at);
    at += take;
    return take;
  };
}

inline ImportOutcome importText(
    const std::filesystem::path& dir, const catalog::Catalog& catalog, const std::string& text,
    const ImportOptions& options,
    const std::function<void(const std::string&)>& duplicate = [](const std::string&) {},
    data::Env& env = data::posixEnv(), const std::function<void(std::string_view)>& step = {}) {
  return importRecords(dir, catalog, "in.csv", readerOf(text), options, duplicate, env, step);
}

// The records of the table at `path`, each with its flag.
inline std::vector<std::string> tableRecords(const std::filesystem::path& path) {
  const data::DbfFile dbf =
      data::DbfFile::open(data::posixEnv().openFile(path, data::OpenMode::kRead, false));
  std::vector<std::string> records;
  std::string record(dbf.recordLength(), '\0');
  for (std::uint32_t r = 1; r <= dbf.recordCount(); ++r) {
    dbf.readRecord(r, record.data());
    records.push_back(record);
  }
  return records;
}

// Every file of `dir` by name, with its bytes.
inline std::map<std::string, std::string> folderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = testing::readBytes(entry.path());
  }
  return files;
}

// Both indexes of `catalog` keep every rule of the layout (the independent walker) and hold
// exactly the keys of `records`, record numbers from 1.
inline void expectIndexesHold(const std::filesystem::path& dir, const catalog::Catalog& catalog,
                              const std::vector<std::string>& records, const std::string& what) {
  struct Key {
    std::string_view index;
    std::size_t offset, width;
  };
  // Offsets in a Regular record: TYPE after the flag, TITLE and AUTHOR; TITLE after the flag.
  for (const Key& key : {Key{catalog.typeIndex, 1 + 64 + 40, 14}, Key{catalog.titleIndex, 1, 64}}) {
    const testing::WalkReport report =
        testing::walkNtx(testing::readBytes(dir / (std::string(key.index) + ".NTX")));
    EXPECT_EQ(report.problems, std::vector<std::string>{}) << what << ": " << key.index;
    std::vector<testing::WalkedEntry> expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
      expected.push_back(
          {records[i].substr(key.offset, key.width), static_cast<std::uint32_t>(i + 1)});
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    EXPECT_EQ(report.entries, expected) << what << ": " << key.index;
  }
}

}  // namespace folian::admin
