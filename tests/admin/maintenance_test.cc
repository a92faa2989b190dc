// folian-admin's work: init, check, reindex and repair on real folders, and the tool's exit
// statuses.
#include "admin/maintenance.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <set>

#include "catalog/catalog.h"
#include "catalog/catalog_check.h"
#include "data/error.h"
#include "data/table.h"
#include "support/ntx_walker.h"
#include "support/temp_dir.h"

namespace folian::admin {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// The names are upper case, and the init test looks for each exactly so, which matters on a file
// system that tells cases apart.
const std::vector<std::string> kFiles = {"UTILITY.DBF", "REGULAR.DBF", "COMPUTER.DBF", "RTYPE.NTX",
                                         "RTITLE.NTX",  "CTYPE.NTX",   "CTITLE.NTX"};

// Each line ends with its own newline and an empty list gives "", so comparing the result with ""
// both asserts that there is no problem and prints all problems when there is one.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Goes through problemLines, so the tests match the same wording that the library makes for its
// reports.
std::string joined(const std::vector<Problem>& problems) {
  return joined(problemLines(problems));
}

TEST(MaintenanceTest, InitCreatesEmptyCatalogsThatOpenAndCheck) {
  TempDir dir;
  // The folder "new" does not exist yet, so init has to make it; false asks for empty catalogs
  // without the sample records.
  initCatalogs(dir / "new", false);
  for (const std::string& name : kFiles) EXPECT_TRUE(std::filesystem::exists(dir / "new" / name));
  EXPECT_EQ(joined(checkCatalogs(dir / "new")), "");

  data::Table table(dir / "new");
  table.open("UTILITY");
  catalog::checkUsageLayout(table);
  EXPECT_EQ(table.field("DBF"), "COMPUTER");
  // An empty date means that the catalog has not been used yet.
  EXPECT_TRUE(table.dateField("LST_UPDT").empty());
  table.skip();
  // field() keeps the padding: the DBF column is eight wide, so COMPUTER fills it and REGULAR
  // comes back with one trailing blank.
  EXPECT_EQ(table.field("DBF"), "REGULAR ");
  table.skip();
  EXPECT_TRUE(table.eof());
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    table.open(catalog.table, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
    catalog::checkCatalogLayout(table, catalog);
    EXPECT_EQ(table.countAll(), 0u);
    // The column is exactly as wide as the longest type, so every type value fits without being
    // cut.
    EXPECT_EQ(table.fieldWidth("TYPE"), catalog::longestTypeValue(catalog));
  }
}

TEST(MaintenanceTest, InitRefusesToOverwriteAndCreatesNothing) {
  TempDir dir;
  // The lower-case name is deliberate: a file that differs from init's own name in case alone must
  // still stop it, and the message must show the name as found in the folder.
  writeBytes(dir / "rtitle.ntx", "mine");
  try {
    initCatalogs(dir.path(), true);
    FAIL() << "init overwrote";
  } catch (const data::DataError& error) {
    EXPECT_NE(std::string(error.what()).find("already holds rtitle.ntx; nothing was created"),
              std::string::npos)
        << error.what();
  }
  // Counting the directory entries shows that the refusal comes before the first file is made. One
  // entry is left, the file put there above; a table created before the clash was noticed would
  // make it two or more.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(readBytes(dir / "rtitle.ntx"), "mine");
}

TEST(MaintenanceTest, TheSampleHasEveryTypeAPageOfOneTypeAndASharedTitle) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  EXPECT_EQ(joined(checkCatalogs(dir.path())), "");
  data::Table table(dir.path());
  for (const catalog::Catalog& catalog : catalog::catalogs()) {
    table.open(catalog.table, {std::string(catalog.typeIndex), std::string(catalog.titleIndex)});
    std::vector<std::string> values;
    for (const catalog::RecordType& type : catalog.types) values.emplace_back(type.value);
    // countEach answers in the order of the values asked for, so counts[i] belongs to values[i] in
    // the loop below.
    const std::vector<std::uint64_t> counts = table.countEach("TYPE", values);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      EXPECT_GT(counts[i], 0u) << catalog.table << " " << values[i];
      sum += counts[i];
    }
    // Every record has one of the catalog's types ("FICTION" never counts "NON-FICTION").
    EXPECT_EQ(sum, table.countAll()) << catalog.table;
    EXPECT_GE(table.countAll(), 24u);
    std::set<std::string> titles;
    bool shared = false;
    for (table.goTop(); !table.eof(); table.skip()) {
      // insert() returns false in second when the title is already in the set, so one repeat
      // anywhere turns shared on and |= keeps it on for the rest of the walk.
      shared |= !titles.insert(table.field("TITLE")).second;
      for (std::string_view field : catalog::kRecordFields) {
        const std::string value = table.field(field);
        // Just the ASCII letters a to z are ruled out; bytes above 7Fh fall outside the range
        // whether char is signed or not, so accented letters pass.
        for (char c : value) EXPECT_FALSE(c >= 'a' && c <= 'z') << value;
      }
    }
    EXPECT_TRUE(shared) << catalog.table << " has no two records with the same title";
  }
  table.open("REGULAR", {"RTYPE"});
  // The count has to be over 16, so 17 novels are the fewest that pass; this is the page of one
  // type in the test's name.
  EXPECT_GT(table.count("TYPE", "NOVEL"), 16u);
}

TEST(MaintenanceTest, CheckReportsDamageAndReindexRepairsTheIndexes) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  const std::string regular = readBytes(dir / "REGULAR.DBF");
  // Each case damages a sound folder and names a piece of text that check must then report. The
  // text is searched for, not compared whole, because one damage may bring several problem lines.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"a key changed in the table",
       [&] {
         // The table lives inside the lambda, so it is gone before check and reindex open the same
         // files.
         data::Table table(dir.path());
         table.open("REGULAR");  // written without its indexes
         // No index is open, so the record is found from the table itself. It is record 1, the
         // number in the expected problem.
         table.locate("TITLE", "THE SALT ROAD");
         table.replace("TITLE", "SALTED");
       },
       "RTITLE.NTX: the key of record 1 differs from its TITLE field"},
      {"records appended without the indexes",
       [&] {
         data::Table table(dir.path());
         table.open("REGULAR");
         // The sample has 38 records; the blank one makes 39 in the table while both indexes still
         // hold 38 entries.
         table.appendBlank();
       },
       "RTYPE.NTX: the index holds 38 entries but REGULAR.DBF has 39 records"},
      {"a garbage page",
       [&] {
         std::string bytes = readBytes(dir / "CTYPE.NTX");
         // An NTX file begins with a 1024-byte header, so this overwrites the start of what
         // follows it and leaves the header whole. The case expects just the file's name, since it
         // does not settle which fault in the page is reported.
         for (std::size_t i = 1024; i < 1200; ++i) bytes[i] = '\x5A';
         writeBytes(dir / "CTYPE.NTX", bytes);
       },
       "CTYPE.NTX"},
  };
  for (const Case& c : cases) {
    // The table must go back before the reindex: the indexes are built from whatever the table
    // holds, so the other order would leave them matching the previous case's damage. The Computer
    // index damaged by the last case needs no copy, since reindex rebuilds it.
    writeBytes(dir / "REGULAR.DBF", regular);
    reindexCatalogs(dir.path());
    // An ASSERT, because problems left from an earlier case would make the findings below say
    // nothing about this one.
    ASSERT_EQ(joined(checkCatalogs(dir.path())), "") << c.what;
    c.damage();
    const std::string problems = joined(checkCatalogs(dir.path()));
    EXPECT_NE(problems.find(c.problem), std::string::npos) << c.what << ":\n" << problems;
    // Reindex takes the table as the truth: after the first case SALTED becomes the key, and after
    // the second the blank record gets its entries.
    reindexCatalogs(dir.path());
    EXPECT_EQ(joined(checkCatalogs(dir.path())), "") << c.what;
    for (const char* index : {"RTYPE.NTX", "RTITLE.NTX", "CTYPE.NTX", "CTITLE.NTX"}) {
      // walkNtx goes through the raw bytes of all four indexes, a second look beside
      // checkCatalogs, including the ones that the case did not damage.
      const auto report = testing::walkNtx(readBytes(dir / index));
      EXPECT_TRUE(report.problems.empty()) << c.what << " " << index << testing::describe(report);
    }
  }
}

TEST(MaintenanceTest, RepairCutsWhatAnInterruptedAppendLeft) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  const std::string computer = readBytes(dir / "COMPUTER.DBF");
  // A record cut off half way, after the last committed one (the 1Ah overwritten).
  writeBytes(dir / "COMPUTER.DBF", computer.substr(0, computer.size() - 1) + " HALF A RECORD");
  const std::string problems = joined(checkCatalogs(dir.path()));
  // The 1Ah at the end is replaced by 14 bytes, the leading blank included, so the size grows by
  // 13 while the header still counts 31 records. Offset 4 is where a DBF header keeps that count.
  EXPECT_NE(problems.find("COMPUTER.DBF: the file holds part of a record (14 bytes) beyond the 31 "
                          "records its header counts (offset 4)"),
            std::string::npos)
      << problems;
  // FOLIAN opens it with its 31 records: the part record was never counted.
  data::Table table(dir.path());
  table.open("COMPUTER");
  EXPECT_EQ(table.countAll(), 31u);
  table.close();
  // Tables that needed nothing give no line, so the whole output is the one about COMPUTER.DBF.
  EXPECT_EQ(joined(repairTables(dir.path())),
            "COMPUTER.DBF: removed 14 bytes after record 31 that no write had counted\n");
  // Equal to the last byte: repair also puts back the 1Ah that the part record had overwritten.
  EXPECT_EQ(readBytes(dir / "COMPUTER.DBF"), computer);
  EXPECT_EQ(joined(checkCatalogs(dir.path())), "");
}

// check reads beside a program that holds the catalog; the commands that write are refused.
TEST(MaintenanceTest, ACatalogInUseIsCheckedBesideItsHolderAndLeftAloneByTheWriters) {
  TempDir dir;
  initCatalogs(dir.path(), true);
  data::Table inUse(dir.path());
  // The open table holds the catalog until the test ends, so it must stay in scope past the last
  // command.
  inUse.open("REGULAR", {"RTYPE", "RTITLE"});
  // A separate Env makes this same process count as another holder; the commands below have to be
  // given it, as the default one would not stand for a second program.
  const std::unique_ptr<data::Env> other = data::newPosixEnv();  // another program
  const std::string before = readBytes(dir / "RTYPE.NTX");
  EXPECT_EQ(joined(checkCatalogs(dir.path(), *other)), "");
  for (const auto& command : {std::function<void()>([&] { reindexCatalogs(dir.path(), *other); }),
                              std::function<void()>([&] { repairTables(dir.path(), *other); })}) {
    try {
      command();
      // ADD_FAILURE does not return as FAIL would, so the second command is still tried when the
      // first was wrongly let through.
      ADD_FAILURE() << "wrote a table in use";
    } catch (const data::DataError& error) {
      // The kind is compared as well as the throw: an error for some other reason would not show
      // that the lock refused the command.
      EXPECT_EQ(error.kind(), data::DataError::Kind::kLocked) << error.what();
    }
  }
  EXPECT_EQ(readBytes(dir / "RTYPE.NTX"), before);
}

// Runs the folian-admin binary with `arguments`; returns its exit status and output.
int runAdmin(const std::string& arguments, std::string& output) {
  // The arguments reach the shell as they stand and are split at blanks. Standard error joins
  // standard output, so one string holds usage errors and results alike.
  const std::string command =
      std::string(FOLIAN_BINARY_DIR) + "/folian-admin " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  output.clear();
  // The pipe is read to its end before pclose waits; a tool with more to say than the pipe can
  // hold would otherwise block and never exit.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A tool killed by a signal gives -1, which none of the expected statuses equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MaintenanceTest, TheToolsExitStatusSaysWhatHappened) {
  if (!std::filesystem::exists(std::string(FOLIAN_BINARY_DIR) + "/folian-admin")) {
    GTEST_SKIP() << "folian-admin is not built";
  }
  TempDir dir;
  const std::string folder = (dir / "cat").string();
  std::string output;
  struct Case {
    std::string arguments;
    int status;
    const char* says;
  };
  // The order matters, since the cases share one folder: init --sample makes it, the second init
  // is refused because of it, and check then finds it sound. Status 2 is a wrong command line, 1
  // work that was refused or failed, and 0 success or help.
  const std::vector<Case> cases = {
      {"", 2, "no command given"},
      {"--help", 0, "Usage: folian-admin COMMAND"},
      {"check --help", 0, "Usage: folian-admin check DIR"},
      {"frobnicate " + folder, 2, "unknown command 'frobnicate'"},
      {"init --sampel " + folder, 2, "unknown option '--sampel'"},
      {"check", 2, "expected one folder, got 0"},
      {"init --sample " + folder, 0, "with the sample collection"},
      {"init " + folder, 1, "already holds"},
      {"check " + folder, 0, "all tables and indexes are sound"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runAdmin(c.arguments, output), c.status) << c.arguments << "\n" << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << "\n" << output;
  }
  std::string bytes = readBytes(dir / "cat" / "RTYPE.NTX");
  // One byte, the first after the header, is enough for check to end with 1; reindex then rebuilds
  // the file and check ends with 0 again.
  bytes[1024] = '\x7F';
  writeBytes(dir / "cat" / "RTYPE.NTX", bytes);
  EXPECT_EQ(runAdmin("check " + folder, output), 1) << output;
  EXPECT_NE(output.find("RTYPE.NTX"), std::string::npos) << output;
  EXPECT_EQ(runAdmin("reindex " + folder, output), 0) << output;
  EXPECT_EQ(runAdmin("check " + folder, output), 0) << output;

  // A full standard output is a failure, said on standard error.
  const std::string full =
      std::string(FOLIAN_BINARY_DIR) + "/folian-admin check " + folder + " 2>&1 >/dev/full";
  // The shell applies redirections from left to right: standard error is joined to the pipe first,
  // then standard output alone goes to /dev/full, where every write fails for lack of space. In
  // the other order the message would be lost too.
  FILE* pipe = ::popen(full.c_str(), "r");
  char buffer[512] = {};
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(std::string(buffer, got).find("cannot write to standard output"), std::string::npos)
      << std::string(buffer, got);
}

}  // namespace
}  // namespace folian::admin
