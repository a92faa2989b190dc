// folian-admin trash and undelete: entries listed newest first under numbers that stay theirs,
// put back into the catalog with both indexes in one step (a kill or a failure at any call
// leaves every record once, in the catalog or in the trash), and emptied.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/maintenance.h"
#include "admin/trash.h"
#include "catalog/catalog.h"
#include "catalog/trash.h"
#include "data/error.h"
#include "data/table.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"
#include "text/blanks.h"

namespace folian::admin {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::Fault;
using testing::FaultEnv;
using testing::TempDir;

// The live titles of the Regular catalog, read through its title index.
std::vector<std::string> titles(const fs::path& dir) {
  data::Table table(dir);
  // With RTITLE named first the walk runs in title order, which is why the tests can compare with
  // alphabetical lists whatever the order of the records in the table.
  table.open("REGULAR", {"RTITLE", "RTYPE"});
  std::vector<std::string> out;
  // The walk starts where open() leaves the table, on the first record, so no goTop is needed; an
  // empty catalog is at its end at once.
  for (; !table.eof(); table.skip()) {
    // Fields come back padded to their width, so the blanks are cut before comparing.
    out.emplace_back(text::withoutTrailingBlanks(table.field(catalog::kTitle)));
  }
  return out;
}

std::vector<std::string> trashTitles(const fs::path& dir) {
  std::vector<std::string> out;
  for (const TrashEntry& entry : readTrash(dir, catalog::regularCatalog())) {
    // The first field of an entry is its title. The order is readTrash's own, newest first, not
    // alphabetical.
    out.push_back(entry.fields[0]);
  }
  return out;
}

std::string printed(const std::vector<TrashEntry>& entries, TrashOutput output) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  printTrash(entries, output, out);
  // The stream has to be closed before text and size are read: open_memstream sets them when it is
  // flushed or closed.
  std::fclose(out);
  std::string result(text, size);
  // The buffer belongs to the caller of open_memstream and was allocated with malloc, so free()
  // releases it once the string has its copy.
  std::free(text);
  return result;
}

// Every test starts from the same state: ANNA and CANDIDE II live in the catalog, and the trash
// holding BEL AMI as entry 1, CANDIDE as 2 and DUNE as 3.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initCatalogs(dir_.path(), false);
    data::Table records(dir_.path());
    records.open("REGULAR", {"RTYPE", "RTITLE"});
    // The records are appended in this order, which makes BEL AMI record 2. The description holds
    // byte 82h, é in the DOS code page, so the listing tests can see it turned into UTF-8.
    for (const char* title : {"ANNA", "BEL AMI", "CANDIDE", "DUNE"}) {
      records.appendRecord({{catalog::kTitle, title},
                            {catalog::kAuthor, "SOMEONE"},
                            {catalog::kType, "NOVEL"},
                            {catalog::kDesc, "\x82T\x82"}});
    }
    data::Table trash(dir_.path());
    catalog::openTrash(trash, records, catalog::regularCatalog());
    // BEL AMI deleted on the 1st of May, CANDIDE changed on the 3rd, DUNE deleted on the 9th.
    records.goRecord(2);
    catalog::deleteIntoTrashAndPack(records, trash, {{2024, 5, 1}, "09:00:00"});
    // Found by title, not by number: packing away BEL AMI moved the later records up by one, so
    // CANDIDE is now record 2 and no longer 3.
    records.locate(catalog::kTitle, "CANDIDE");
    // A change puts the old record in the trash and keeps the new one live, so the trash shows
    // CANDIDE and the catalog CANDIDE II.
    catalog::changeIntoTrash(records, trash, catalog::kTitle, "CANDIDE II",
                             {{2024, 5, 3}, "10:30:05"});
    records.locate(catalog::kTitle, "DUNE");
    catalog::deleteIntoTrashAndPack(records, trash, {{2024, 5, 9}, "23:59:59"});
  }
  TempDir dir_;
};

TEST_F(TrashTest, TheTrashIsListedNewestFirstInUtf8AndAsJson) {
  const std::vector<TrashEntry> entries = readTrash(dir_.path(), catalog::regularCatalog());
  EXPECT_EQ(printed(entries, TrashOutput::kLines),
            "3  DELETED  2024-05-09 23:59:59  DUNE | SOMEONE | NOVEL\n"
            "2  CHANGED  2024-05-03 10:30:05  CANDIDE | SOMEONE | NOVEL\n"
            "1  DELETED  2024-05-01 09:00:00  BEL AMI | SOMEONE | NOVEL\n");
  // entries[0] is the newest, number 3. JSON carries every field, empty ones included, where the
  // line form stops after the type; byte 82h comes out as C3h A9h.
  const std::string json = printed({entries[0]}, TrashOutput::kJson);
  EXPECT_EQ(json,
            "[\n{\"entry\": 3, \"happened\": \"DELETED\", \"date\": \"2024-05-09\", \"time\": "
            "\"23:59:59\", \"TITLE\": \"DUNE\", \"AUTHOR\": \"SOMEONE\", \"TYPE\": \"NOVEL\", "
            "\"DESC\": \"\xC3\xA9T\xC3\xA9\", \"LOC\": \"\", \"COM\": \"\"}\n]\n");
  // An empty trash still has to print as a whole JSON array, so that a program reading it needs no
  // special case.
  EXPECT_EQ(printed({}, TrashOutput::kJson), "[]\n");
  // A catalog whose trash was never used reads as an empty list, not as an error.
  EXPECT_TRUE(readTrash(dir_.path(), catalog::computerCatalog()).empty()) << "no trash yet";
  EXPECT_TRUE(problemLines(checkCatalogs(dir_.path())).empty());
  // reindex and repair leave the trash as it is.
  const std::string trash = testing::readBytes(dir_ / "RTRASH.DBF");
  reindexCatalogs(dir_.path());
  repairTables(dir_.path());
  EXPECT_EQ(testing::readBytes(dir_ / "RTRASH.DBF"), trash);
}

TEST_F(TrashTest, CheckReportsADamagedTrash) {
  std::string bytes = testing::readBytes(dir_ / "RTRASH.DBF");
  // A DBF header keeps its own length in bytes 8 and 9, low byte first: E1h 00h would be 225.
  // Without the casts to unsigned char, a signed E1h would count as -31 and spoil the sum.
  const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[9]))
                                       << 8;
  // The first record starts right after the header, and its first byte is the deletion flag, a
  // blank or an asterisk in a sound file. 'X' is 58h, the value in the report.
  bytes[headerLength] = 'X';  // the first entry's deletion flag
  testing::writeBytes(dir_ / "RTRASH.DBF", bytes);
  const std::vector<std::string> lines = problemLines(checkCatalogs(dir_.path()));
  // Exactly one line: the damaged flag must not bring further problems along with it.
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("RTRASH.DBF: record 1 has deletion flag 58h"), std::string::npos)
      << lines[0];
}

TEST_F(TrashTest, UndeleteBringsEntriesBackAndTheOthersKeepTheirNumbers) {
  // The titles put back are returned in the order 3, 2, so the caller can report each one.
  EXPECT_EQ(undeleteEntries(dir_.path(), catalog::regularCatalog(), {3, 2}),
            (std::vector<std::string>{"DUNE", "CANDIDE"}));
  // CANDIDE comes back beside the record as it is now.
  EXPECT_EQ(titles(dir_.path()),
            (std::vector<std::string>{"ANNA", "CANDIDE", "CANDIDE II", "DUNE"}));
  const std::vector<TrashEntry> left = readTrash(dir_.path(), catalog::regularCatalog());
  ASSERT_EQ(left.size(), 1u);
  // BEL AMI is still entry 1 although the two entries after it are gone; a number seen in a
  // listing stays good for a later undelete.
  EXPECT_EQ(left[0].number, 1u);
  EXPECT_EQ(left[0].fields[0], "BEL AMI");
  // A number taken back, one never given, or one named twice: nothing is put back.
  for (const std::vector<std::uint32_t>& numbers :
       {std::vector<std::uint32_t>{3}, {1, 7}, {1, 1}}) {
    // In {1, 7} entry 1 does exist, yet the whole request is refused; the check of the trash below
    // shows that BEL AMI was not taken out on the way.
    EXPECT_THROW(undeleteEntries(dir_.path(), catalog::regularCatalog(), numbers), data::DataError);
  }
  EXPECT_EQ(trashTitles(dir_.path()), (std::vector<std::string>{"BEL AMI"}));
  EXPECT_TRUE(problemLines(checkCatalogs(dir_.path())).empty());
}

TEST_F(TrashTest, EmptyingTakesAllOrTheOlderEntries) {
  EXPECT_EQ(daysBetween({2024, 5, 1}, {2024, 6, 1}), 31);
  // 31 days lead to the end of January, 29 through February of a leap year, and one more to the
  // 1st of March: 61.
  EXPECT_EQ(daysBetween({2023, 12, 31}, {2024, 3, 1}), 61);
  // On the 10th of May the entries are 9, 7 and 1 days old. Just BEL AMI goes, so an entry must be
  // older than the limit: CANDIDE, exactly 7 days old, stays.
  EXPECT_EQ(emptyTrash(dir_.path(), catalog::regularCatalog(), 7, {2024, 5, 10}), 1u);
  EXPECT_EQ(trashTitles(dir_.path()), (std::vector<std::string>{"DUNE", "CANDIDE"}));
  // Without a limit the age does not matter, and both remaining entries go. The live records are
  // not touched.
  EXPECT_EQ(emptyTrash(dir_.path(), catalog::regularCatalog(), std::nullopt, {2024, 5, 10}), 2u);
  EXPECT_TRUE(trashTitles(dir_.path()).empty());
  EXPECT_EQ(titles(dir_.path()), (std::vector<std::string>{"ANNA", "CANDIDE II"}));
}

TEST_F(TrashTest, UndeleteIsRefusedWhileAnotherProgramHoldsTheCatalog) {
  data::Table held(dir_.path());
  held.hold("REGULAR", {"RTYPE", "RTITLE"});
  // A real second process, so that the locks held by this one stand against it.
  const pid_t child = ::fork();
  // The child reports by its exit status: 0 refused as locked, 1 refused for another reason, 2 not
  // refused. It leaves with _exit, so the fixture's destructors do not run in it and remove the
  // folder that the parent still uses.
  if (child == 0) {
    try {
      undeleteEntries(dir_.path(), catalog::regularCatalog(), {1});
    } catch (const data::DataError& error) {
      ::_exit(error.kind() == data::DataError::Kind::kLocked ? 0 : 1);
    }
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "refused as locked";
}

// Every record once: in the catalog (live) or in the trash (live), never both, never neither.
void expectEveryRecordOnce(const fs::path& dir, const std::string& when) {
  std::vector<std::string> all = titles(dir);
  // CANDIDE is left out because its record is already counted, live, as CANDIDE II; the trash
  // holds just its older version.
  for (const std::string& title : trashTitles(dir)) {
    if (title != "CANDIDE") all.push_back(title);  // the changed one stands beside its copy
  }
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(
      all == (std::vector<std::string>{"ANNA", "BEL AMI", "CANDIDE II", "DUNE"}) ||
      all == (std::vector<std::string>{"ANNA", "BEL AMI", "BEL AMI", "CANDIDE II", "DUNE", "DUNE"}))
      << when << ": " << ::testing::PrintToString(all);
  const std::vector<std::string> shown = titles(dir);
  // Entries 3 and 1, DUNE and BEL AMI, are undone in one step, so seeing one of them live without
  // the other means that a step was split.
  const bool back = std::count(shown.begin(), shown.end(), "DUNE") == 1;
  EXPECT_EQ(back, std::count(shown.begin(), shown.end(), "BEL AMI") == 1)
      << when << ": both entries come back together or neither does";
  // Before the step the trash holds three entries, after it CANDIDE alone. A size of 1 therefore
  // has to go with the two records being live, and any other size with their not being there.
  EXPECT_EQ(back, trashTitles(dir).size() == 1) << when;
  EXPECT_TRUE(problemLines(checkCatalogs(dir)).empty()) << when;
}

TEST_F(TrashTest, AnUndeleteCutOffOrFailingAtAnyWriteLeavesEveryRecordOnce) {
  // Every run changes the folder, so a copy is kept aside and fresh() puts it back; each fault
  // then strikes the same sequence of calls.
  TempDir base;
  fs::copy(dir_.path(), base.path(), fs::copy_options::recursive);
  const auto fresh = [&] {
    fs::remove_all(dir_.path());
    fs::copy(base.path(), dir_.path(), fs::copy_options::recursive);
  };
  for (const Fault fault : {Fault::kExit, Fault::kTornExit}) {
    // The loop has no fixed limit: at moves the fault one call later each time, until the undelete
    // finishes before reaching it. New writes in undelete are thus covered without changing the
    // test.
    for (int at = 1;; ++at) {
      const std::string when = "killed at write " + std::to_string(at);
      fresh();
      // The fault ends the whole process, so it has to strike a child; the parent then looks at
      // the files as a later program would find them.
      const pid_t child = ::fork();
      if (child == 0) {
        // Killed before each write or sync, and inside each write.
        FaultEnv env(
            data::posixEnv(),
            {fault == Fault::kExit ? Call::kWrite | Call::kSync : Call::kWrite, at, fault});
        try {
          undeleteEntries(dir_.path(), catalog::regularCatalog(), {3, 1}, env);
        } catch (const std::exception& failure) {
          // Status 4 is an undelete that failed by itself instead of being killed; the parent
          // stops the test on it. Status 3 below means that it finished with the fault never
          // reached.
          std::fprintf(stderr, "the child failed: %s\n", failure.what());
          ::_exit(4);
        }
        ::_exit(3);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 4) << when;
      // Checked before the loop can end, so the run that finished is looked at as well.
      expectEveryRecordOnce(dir_.path(), when);
      if (WEXITSTATUS(status) == 3) break;
    }
  }
  // Here the call returns an error and the process lives on, so undelete itself has to leave the
  // files in order; no child is needed.
  for (const int error : {ENOSPC, EIO}) {
    for (int at = 1;; ++at) {
      const std::string when =
          std::string(std::strerror(error)) + " at write " + std::to_string(at);
      fresh();
      FaultEnv env(data::posixEnv(), {Call::kWrite | Call::kSync, at, Fault::kFail, error});
      // StepSavedError leaves done true and so counts as an undelete that was made, while any
      // other DataError counts as one that was not. The files are checked in both cases.
      bool done = true;
      try {
        undeleteEntries(dir_.path(), catalog::regularCatalog(), {3, 1}, env);
      } catch (const data::StepSavedError&) {
      } catch (const data::DataError&) {
        done = false;
      }
      expectEveryRecordOnce(dir_.path(), when);
      // Being done is not enough to stop, since a late failure can also leave done true. If an
      // undelete makes 5 calls, at 5 the count is not below at and the loop goes on; at 6 the
      // fault was never reached and it ends.
      if (done && env.count(Call::kWrite | Call::kSync) < at) break;
    }
  }
}

}  // namespace
}  // namespace folian::admin
