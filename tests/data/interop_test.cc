// Tables written by the engine, read back by two independent DBF readers (Debian's
// python3-dbfread and python3-dbf): the same fields and the same record bytes.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/table.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;

constexpr const char* kPython = "/usr/bin/python3";

// Prints the fields, then each record as hex: flag and fields. dbfread lists live and deleted
// records apart; python3-dbf gives each record's bytes with its flag.
constexpr const char* kReaders = R"(
import sys
try:
    import dbfread, dbf
except ImportError:
    sys.exit(77)
path = sys.argv[1]
t = dbfread.DBF(path, raw=True, encoding='cp437')
print('dbfread', [(f.name, f.type, f.length) for f in t.fields])
for flag, records in ((b' ', t), (b'*', t.deleted)):
    for r in records:
        print(flag.hex() + b''.join(r.values()).hex())
tb = dbf.Table(path)
tb.open()
print('dbf', len(tb), tb.codepage.name if hasattr(tb.codepage, 'name') else tb.codepage)
for r in tb:
    print(bytes(r._data).hex(), [str(v).strip() for v in r])
tb.close()
)";

std::string hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

// Runs the readers on `table`; sets `skipped` when python or the modules are missing.
std::string readWithPython(const TempDir& dir, const std::filesystem::path& table, bool& skipped) {
  testing::writeBytes(dir / "readers.py", kReaders);
  const std::string command =
      std::string(kPython) + " " + (dir / "readers.py").string() + " " + table.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
  EXPECT_TRUE(skipped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << output;
  return output;
}

TEST(InteropTest, IndependentReadersSeeTheSameRecordsByteForByte) {
  if (!std::filesystem::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  TempDir dir;
  testing::createTable(dir.path(), "BOOKS",
                       {{"TITLE", 'C', 12}, {"TYPE", 'C', 14}, {"SEEN", 'D', 8}});
  {
    Table table(dir.path());
    table.open("BOOKS");
    table.appendBlank();
    table.replace("TITLE", "DUNE");
    table.replace("TYPE", "NOVEL");
    table.replaceDate("SEEN", {1988, 9, 21});
    table.appendBlank();
    table.replace("TITLE", "LOST RECORD");
    table.deleteRecord();
    table.appendBlank();
    table.replace("TITLE", "CAF\x82 \x90T\x90 \xB0\xB1\xDB OVERLONG");  // CP437, cut to 12
    table.replace("TYPE", "AUTO-BIOGRAPHY");
  }
  bool skipped = false;
  const std::string output = readWithPython(dir, dir / "BOOKS.DBF", skipped);
  if (skipped) GTEST_SKIP() << "python3-dbfread or python3-dbf is not installed";

  const std::string first = " DUNE        NOVEL         19880921";
  const std::string second = "*LOST RECORD                       ";
  const std::string third =
      " CAF\x82 \x90T\x90 \xB0\xB1\xDB"
      "AUTO-BIOGRAPHY        ";
  const std::string expected =
      "dbfread [('TITLE', 'C', 12), ('TYPE', 'C', 14), ('SEEN', 'D', 8)]\n" + hex(first) + "\n" +
      hex(third) + "\n" + hex(second) + "\n" + "dbf 3 cp437\n" + hex(first) +
      " ['DUNE', 'NOVEL', '1988-09-21']\n" + hex(second) + " ['LOST RECORD', '', 'None']\n" +
      hex(third) + " ['CAFé ÉTÉ ░▒█', 'AUTO-BIOGRAPHY', 'None']\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace folian::data
