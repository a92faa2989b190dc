#pragma once

// Reading back what the forms wrote with readers that share no code with the engine: Debian's
// python3-dbfread for the table, the index walker of the engine tests for the two indexes.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/dbf.h"
#include "data/env.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::forms::testing {

// The live records of a table as python3-dbfread reads them, every field as its stored bytes.
struct DbfreadRecords {
  bool skipped = false;  // python3 or python3-dbfread is missing
  std::vector<std::map<std::string, std::string>> records;
};

inline std::string unhex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline DbfreadRecords readWithDbfread(const std::filesystem::path& table) {
  // One line a record: NAME=hex NAME=hex ...
  static constexpr const char* kScript = R"(
import sys
try:
    import dbfread
except ImportError:
    sys.exit(77)
for r in dbfread.DBF(sys.argv[1], raw=True, encoding='cp437'):
    print(' '.join(name + '=' + value.hex() for name, value in r.items()))
)";
  folian::testing::TempDir scratch;
  folian::testing::writeBytes(scratch / "read.py", kScript);
  const std::string command =
      "/usr/bin/python3 " + (scratch / "read.py").string() + " '" + table.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  DbfreadRecords read;
  if (pipe == nullptr) {
    read.skipped = true;
    return read;
  }
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 127)) {
    read.skipped = true;
    return read;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dbfread failed: " << output;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    start = end == std::string::npos ? output.size() : end + 1;
    std::map<std::string, std::string> record;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t blank = std::min(line.find(' ', at), line.size());
      const std::string pair = line.substr(at, blank - at);
      const std::size_t equals = pair.find('=');
      record[pair.substr(0, equals)] = unhex(pair.substr(equals + 1));
      at = blank + 1;
    }
    read.records.push_back(record);
  }
  return read;
}

// Checks that the index file `index` of the folder keeps every rule and holds exactly one entry
// per record of `table` (deleted ones included, as until a pack), keyed on `field`.
inline void expectIndexMatchesTable(const std::filesystem::path& dir, const std::string& table,
                                    const std::string& index, const std::string& field) {
  const data::DbfFile dbf = data::DbfFile::open(
      data::posixEnv().openFile(dir / (table + ".DBF"), data::OpenMode::kRead, false));
  const data::DbfField& keyed = *dbf.findField(field);
  std::vector<folian::testing::WalkedEntry> expected;
  std::string record(dbf.recordLength(), '\0');
  for (std::uint32_t r = 1; r <= dbf.recordCount(); ++r) {
    dbf.readRecord(r, record.data());
    expected.push_back({record.substr(keyed.offset, static_cast<std::size_t>(keyed.length)), r});
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.record < b.record;
  });
  const auto report = folian::testing::walkNtx(folian::testing::readBytes(dir / (index + ".NTX")));
  EXPECT_TRUE(report.problems.empty()) << index << "\n" << folian::testing::describe(report);
  const auto listed = [](const std::vector<folian::testing::WalkedEntry>& entries) {
    std::string out;
    for (const auto& entry : entries)
      out += "  \"" + entry.key + "\" " + std::to_string(entry.record) + "\n";
    return out;
  };
  EXPECT_TRUE(report.entries == expected) << index << " holds other entries than " << table << ":\n"
                                          << listed(report.entries) << "where the table gives\n"
                                          << listed(expected);
}

// Both indexes of the Regular catalog against its table.
inline void expectRegularIndexesMatch(const std::filesystem::path& dir) {
  expectIndexMatchesTable(dir, "REGULAR", "RTYPE", "TYPE");
  expectIndexMatchesTable(dir, "REGULAR", "RTITLE", "TITLE");
}

}  // namespace folian::forms::testing
