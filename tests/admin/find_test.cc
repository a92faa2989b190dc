// folian-admin find: the table of finds, what it prints, and catalogs that are empty, written by
// another program, damaged or in use.
#include "admin/find.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/table.h"
#include "data/write_journal.h"
#include "support/fault_env.h"
#include "support/find_cases.h"
#include "support/temp_dir.h"
#include "text/fold.h"

namespace folian::admin {
namespace {

using testing::TempDir;

// What find printed and returned.
struct Printed {
  std::uint64_t count = 0;
  std::string text;
};

// Converts the words typed from UTF-8 to code page 437, runs the search into a temporary file and
// reads that file back. By default both catalogs are searched.
Printed find(const std::filesystem::path& dir, std::string_view typed,
             FindOutput output = FindOutput::kLines,
             std::vector<const catalog::Catalog*> catalogs = {&catalog::regularCatalog(),
                                                              &catalog::computerCatalog()}) {
  std::FILE* out = std::tmpfile();
  Printed printed;
  try {
    const std::optional<std::string> bytes = text::utf8ToCp437(typed);
    // A function that returns a value cannot use ASSERT, so a failed conversion is recorded here
    // and the search goes on with no words.
    EXPECT_TRUE(bytes.has_value()) << typed;
    printed.count = findRecords(dir, catalogs, text::matchWords(bytes.value_or("")), output, out);
  } catch (...) {
    // Closes the file before passing the exception on, since the failure tests need to see the
    // DataError itself.
    std::fclose(out);
    throw;
  }
  // A stream that was written to must be repositioned before it is read, and the reading has to
  // begin at the first byte.
  std::rewind(out);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    // Appends by length, so a NUL byte in the output would not cut the text short.
    printed.text.append(buffer, n);
  }
  std::fclose(out);
  return printed;
}

// The record numbers of the lines printed.
std::vector<int> recordsOf(const std::string& lines) {
  std::vector<int> records;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.starts_with("regular | ")) << line;
    // The prefix "regular | " is 10 characters long and stoi stops at the blank after the number:
    // "regular | 12 | DUNE" gives 12.
    records.push_back(std::stoi(line.substr(10)));
  }
  return records;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initCatalogs(dir.path(), false);
    // Local to SetUp, so the table is gone before a test body starts its search.
    data::Table table(dir.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    testing::addFindRecords(table);
  }
  TempDir dir;
};

TEST_F(FindTest, FindsWhatTheTableOfFindsSays) {
  for (const testing::FindCase& c : testing::findCasesTable()) {
    const Printed printed = find(dir.path(), c.typed);
    // Compares the sequence as well as the set: the records must be printed in the order the case
    // lists them.
    EXPECT_EQ(recordsOf(printed.text), c.records) << c.what << ": " << c.typed;
    EXPECT_EQ(printed.count, c.records.size()) << c.what;
  }
}

TEST_F(FindTest, PrintsOneUtf8LineARecordOrOneJsonArray) {
  {
    data::Table table(dir.path());
    table.open("COMPUTER", {"CTYPE", "CTITLE"});
    // The title holds quotes and backslashes to exercise the JSON escapes. The literal for LOC is
    // split after its first byte because a hex escape would otherwise take the D of DRAWER as one
    // more digit.
    table.appendRecord({{catalog::kTitle, "SAY \"HELLO\" \\ C:\\DOS"},
                        {catalog::kAuthor, "ANNE"},
                        {catalog::kType, "SOFTWARE"},
                        {catalog::kLoc,
                         "\xb3"
                         "DRAWER\x1b"}});
  }
  // Code page 437 has a capital É but no capital È or Û, which is why small letters stand in an
  // otherwise upper-case title.
  EXPECT_EQ(find(dir.path(), "crème").text,
            "regular | 1 | CRèME BRûLÉE FOR TWO | JULIA MARCH | NOVEL | KITCHEN\n");
  // Every byte as its glyph: the escape byte shows as ←, acting on no terminal.
  EXPECT_EQ(find(dir.path(), "drawer").text,
            "computer | 1 | SAY \"HELLO\" \\ C:\\DOS | ANNE | SOFTWARE | │DRAWER←\n");
  // Unlike the lines, the JSON carries DESC and COM as well, and blank fields appear as empty
  // strings.
  EXPECT_EQ(find(dir.path(), "kitchen", FindOutput::kJson).text,
            "[\n"
            "{\"catalog\": \"regular\", \"record\": 1, \"TITLE\": \"CRèME BRûLÉE FOR TWO\", "
            "\"AUTHOR\": \"JULIA MARCH\", \"TYPE\": \"NOVEL\", \"DESC\": \"A COOKBOOK\", \"LOC\": "
            "\"KITCHEN\", \"COM\": \"\"},\n"
            "{\"catalog\": \"regular\", \"record\": 8, \"TITLE\": \"A BOOK OF SEA SALT\", "
            "\"AUTHOR\": \"PETER SALTER\", \"TYPE\": \"NON-FICTION\", \"DESC\": \"\", \"LOC\": "
            "\"KITCHEN\", \"COM\": \"\"}\n"
            "]\n");
  EXPECT_EQ(find(dir.path(), "hello", FindOutput::kJson).text,
            "[\n{\"catalog\": \"computer\", \"record\": 1, \"TITLE\": \"SAY \\\"HELLO\\\" \\\\ "
            "C:\\\\DOS\", \"AUTHOR\": \"ANNE\", \"TYPE\": \"SOFTWARE\", \"DESC\": \"\", \"LOC\": "
            "\"│DRAWER←\", \"COM\": \"\"}\n]\n");
  // Without a match the array closes on the same line, not as a bracket on each of two lines.
  EXPECT_EQ(find(dir.path(), "xyzzy", FindOutput::kJson).text, "[]\n");
  // One catalog only.
  EXPECT_EQ(find(dir.path(), "drawer", FindOutput::kLines, {&catalog::regularCatalog()}).count, 0u);
}

// The JSON is what a JSON reader reads, whatever the fields hold.
TEST_F(FindTest, TheJsonReadsBack) {
  const std::filesystem::path json = dir / "found.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the file.
  std::ofstream(json) << find(dir.path(), "e", FindOutput::kJson).text;
  const std::string command =
      "python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); "
      "assert len(a)==8 and a[0][\"TITLE\"]==\"CRèME BRûLÉE FOR TWO\" "
      "and a[5][\"TITLE\"]==\"BELL•RING\" and a[5][\"LOC\"]==\"BOX☺A\"' '" +
      json.string() + "'";
  // Text that is not JSON and a failed assert both make Python exit with a status other than 0.
  // The indexes in the script count the records found from 0, so a[5] is the sixth one.
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(FindTest, DeletedRecordsAreNotFound) {
  data::Table table(dir.path());
  table.open("REGULAR", {"RTYPE", "RTITLE"});
  table.locate(catalog::kTitle, "TOLKIEN");
  // Without this guard a title that was not found would leave no record to delete, and the check
  // below would fail for the wrong reason.
  ASSERT_FALSE(table.eof());
  table.deleteRecord();  // marked, not packed: the flag says so
  table.close();
  EXPECT_EQ(find(dir.path(), "tolkien").count, 0u);
  EXPECT_EQ(find(dir.path(), "sea salt").count, 2u);
}

TEST(FindCatalogsTest, AnEmptyCatalogHoldsNothingToFind) {
  TempDir dir;
  initCatalogs(dir.path(), false);
  EXPECT_EQ(find(dir.path(), "e").count, 0u);
  EXPECT_EQ(find(dir.path(), "e", FindOutput::kJson).text, "[]\n");
}

// A damaged flag is named as check names it; a missing table, a table in use and a write cut off
// are failures too, each naming its file.
TEST(FindCatalogsTest, ATableThatCannotBeReadIsAFailureNamingIt) {
  TempDir dir;
  initCatalogs(dir.path(), false);
  {
    data::Table table(dir.path());
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    testing::addFindRecords(table);
  }
  const std::filesystem::path regular = dir / "REGULAR.DBF";
  std::string bytes = testing::readBytes(regular);
  const data::DbfFile dbf =
      data::DbfFile::open(data::posixEnv().openFile(regular, data::OpenMode::kRead, false));
  // A record begins with its flag, so the offset of record 3 is the offset of its flag.
  const std::uint64_t flagAt = dbf.layout().recordOffset(3);
  bytes[flagAt] = 'X';
  testing::writeBytes(regular, bytes);
  std::string checkSays;
  for (const Problem& problem : checkCatalogs(dir.path())) {
    if (problem.text.find("deletion flag") != std::string::npos) checkSays = problem.text;
  }
  // An empty string here would mean that check missed the damage, leaving nothing to compare the
  // message of find with.
  ASSERT_FALSE(checkSays.empty());
  try {
    find(dir.path(), "sea");
    // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and skip the
    // steps that follow.
    ADD_FAILURE() << "a damaged flag was read";
  } catch (const data::DataError& error) {
    EXPECT_EQ(error.what(), checkSays);
  }
  // The other catalog alone is sound.
  EXPECT_EQ(find(dir.path(), "sea", FindOutput::kLines, {&catalog::computerCatalog()}).count, 0u);

  // Makes the flag valid again, so that the next failure can come from the lock alone.
  bytes[flagAt] = ' ';
  testing::writeBytes(regular, bytes);
  {
    // FOLIAN holds the catalog while it is in use.
    data::Table held(dir.path());
    // The hold lasts to the end of this block, past the search that must be refused.
    held.hold("REGULAR", {"RTYPE", "RTITLE"});
    try {
      find(dir.path(), "sea");
      ADD_FAILURE() << "a table in use was read";
    } catch (const data::DataError& error) {
      EXPECT_EQ(error.kind(), data::DataError::Kind::kLocked) << error.what();
      EXPECT_EQ(error.file(), regular);
    }
  }
  // A replace cut off by a crash at a write after its journal's: the journal holds it.
  for (int write = 1; data::journalledSteps(data::posixEnv(), regular) == 0; ++write) {
    ASSERT_LT(write, 20) << "no write left a journal";
    testing::FaultEnv env(data::posixEnv(), {testing::Call::kWrite, write, testing::Fault::kCrash});
    data::Table table(dir.path(), env);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    EXPECT_THROW(table.replace(catalog::kLoc, "A NEW PLACE"), data::DataError);
  }
  try {
    find(dir.path(), "sea");
    ADD_FAILURE() << "a table with a cut-off write was read";
  } catch (const data::DataError& error) {
    EXPECT_NE(std::string(error.what()).find("REGULAR.DBF: 1 write a crash cut off is kept"),
              std::string::npos)
        << error.what();
  }
  // The journal goes first, so that the error expected below comes from the missing table and not
  // from the cut-off write.
  std::filesystem::remove(data::writeJournalPath(regular));
  std::filesystem::remove(regular);
  EXPECT_THROW(find(dir.path(), "sea"), data::DataError);
}

#ifdef FOLIAN_XBASE_WRITER
// A Regular table and its indexes written by Debian's libxbase64.
TEST(FindCatalogsTest, FindsInATableAnotherProgramWrote) {
  TempDir dir;
  {
    // The inner block closes the stream, and so flushes it, before the writer reads the file.
    std::ofstream input(dir / "records.txt");
    input << "THE SALT ROAD|NOVEL\nCR\x8aME|TEXT\nSALTWATER|FICTION\nDUNE|NOVEL\n";
  }
  const std::string command = std::string(FOLIAN_XBASE_WRITER) + " '" + dir.path().string() +
                              "' < '" + (dir / "records.txt").string() + "' > /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Names the Regular catalog alone because the test sets up no Computer table in this folder, and
  // the default would search both.
  const std::vector<const catalog::Catalog*> regular = {&catalog::regularCatalog()};
  EXPECT_EQ(find(dir.path(), "salt", FindOutput::kLines, regular).text,
            "regular | 1 | THE SALT ROAD |  | NOVEL | \n"
            "regular | 3 | SALTWATER |  | FICTION | \n");
  // Byte 8Ah is è in code page 437, so the plain word has to match across the accent.
  EXPECT_EQ(find(dir.path(), "creme", FindOutput::kLines, regular).count, 1u);
}
#endif

}  // namespace
}  // namespace folian::admin
