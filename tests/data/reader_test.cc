// Readers beside a running writer: while another process holds the catalog as FOLIAN does and
// adds, changes, deletes and packs records through the engine, folian-admin check and a find's
// reading (every record through the one reader path, every key of both indexes against its
// record) run in a loop. Each sees the catalog as it stands between two writes: sound, every
// index entry pointing at a whole record that holds its key, never a write half made.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/dbf_format.h"
#include "data/error.h"
#include "data/ntx.h"
#include "data/table.h"
#include "data/table_reading.h"
#include "support/temp_dir.h"

namespace folian::data {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// What the writer does, in turns, until it is stopped: it holds the catalog as FOLIAN does.
[[noreturn]] void writeUntilStopped(const fs::path& directory, int done) {
  try {
    Table table(directory);
    table.hold(catalog::kUsageTable, {});
    catalog::SharedVariables vars;
    catalog::countRecords(table, catalog::regularCatalog(), vars);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    for (std::uint32_t n = 1;; ++n) {
      const std::string title = "WRITTEN " + std::to_string(n);
      table.appendRecord({{"TITLE", title}, {"AUTHOR", title}, {"TYPE", "NOVEL"}});
      table.replace("TITLE", "CHANGED " + std::to_string(n));
      if (n % 3 == 0) {
        table.deleteRecord();
        table.pack();
      }
      const char mark = 'w';
      if (::write(done, &mark, 1) != 1) ::_exit(3);
      // As any writer does between two writes (a user types, a command reads its next line):
      // a writer that never pauses would keep the readers waiting for ever.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } catch (const DataError& error) {
    std::fprintf(stderr, "writer: %s\n", error.what());
    ::_exit(2);
  }
}

// Reads the table at `path` and both its indexes through the reader path; "" when every entry
// of each index stands for a record that holds its key and every record is whole, else what
// was wrong.
std::string readAsAFindDoes(const fs::path& directory) {
  const DbfFile dbf = openTableForReading(posixEnv(), directory / "REGULAR.DBF");
  std::string record(dbf.recordLength(), '\0');
  for (const char* name : {"RTYPE.NTX", "RTITLE.NTX"}) {
    const NtxIndex ntx =
        NtxIndex::open(posixEnv().openFile(directory / name, OpenMode::kRead, false));
    const DbfField& field = *dbf.findField(ntx.keyField());
    std::uint64_t entries = 0;
    for (auto cursor = ntx.first(); cursor.valid(); cursor.next(), ++entries) {
      const IndexEntry& entry = cursor.entry();
      if (entry.record < 1 || entry.record > dbf.recordCount()) {
        return std::string(name) + ": an entry for record " + std::to_string(entry.record) +
               " of " + std::to_string(dbf.recordCount());
      }
      dbf.readRecord(entry.record, record.data());
      if (record[0] != dbf::kLive && record[0] != dbf::kDeleted) {
        return "record " + std::to_string(entry.record) + " has a flag half written";
      }
      if (record.compare(field.offset, static_cast<std::size_t>(field.length), entry.key) != 0) {
        return std::string(name) + ": the key of record " + std::to_string(entry.record) +
               " differs from its record";
      }
    }
    if (entries != dbf.recordCount()) {
      return std::string(name) + ": " + std::to_string(entries) + " entries for " +
             std::to_string(dbf.recordCount()) + " records";
    }
  }
  return "";
}

TEST(ReaderTest, CheckAndAFindsReadingSeeTheCatalogBetweenTwoWritesOfARunningWriter) {
  TempDir dir;
  admin::initCatalogs(dir.path(), true);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(pipe[0]);
    writeUntilStopped(dir.path(), pipe[1]);
  }
  ::close(pipe[1]);
  char mark = 0;
  ASSERT_EQ(::read(pipe[0], &mark, 1), 1) << "the writer wrote nothing";

  int checks = 0, finds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end && !HasFailure()) {
    const std::vector<std::string> problems = admin::problemLines(admin::checkCatalogs(dir.path()));
    EXPECT_EQ(problems, std::vector<std::string>{}) << "check " << checks;
    ++checks;
    EXPECT_EQ(readAsAFindDoes(dir.path()), "") << "find " << finds;
    ++finds;
  }
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  int writes = 1;
  while (::read(pipe[0], &mark, 1) == 1) ++writes;
  ::close(pipe[0]);
  EXPECT_TRUE(WIFSIGNALED(status))
      << "the writer stopped of itself with status " << WEXITSTATUS(status);
  EXPECT_GE(checks, 5);
  EXPECT_GE(writes, 20) << "the readers kept the writer out";
}

}  // namespace
}  // namespace folian::data
