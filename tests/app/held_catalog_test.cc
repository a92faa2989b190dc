// The held catalog and the programs beside it, through the screens: records after a table's
// count read but never written over until repaired; python3-dbf, which takes no lock, appending
// to and changing the table FOLIAN holds; the F5 shell, which lets go of the catalog for what is
// run there and takes it again, or says why it cannot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "app/opening.h"
#include "app/selection.h"
#include "catalog/catalog.h"
#include "data/dbf.h"
#include "data/table.h"
#include "support/lockless_env.h"
#include "support/screen_harness.h"
#include "support/screen_rows.h"
#include "text/blanks.h"
#include "video/key_codes.h"

namespace folian::app {
namespace {

namespace fs = std::filesystem;
namespace key = video::key;
using folian::testing::readBytes;
using folian::testing::rowsText;
using folian::testing::RunEnd;
using folian::testing::writeBytes;

constexpr const char* kPython = "/usr/bin/python3";

class HeldCatalogTest : public folian::testing::ScreenTest {
 protected:
  void SetUp() override {
    createCatalogs(/*sample=*/true);
    backend.setTime(folian::testing::localTime(2026, 12, 22, 9, 5, 33));
    session.settings.shellCommand = {"/bin/sh"};
  }

  void expectBoxSays(const std::vector<std::string>& parts, const std::string& what) {
    const std::string box = folian::testing::boxWords(console.screen());
    for (const std::string& part : parts) {
      EXPECT_NE(box.find(part), std::string::npos) << what << ": \"" << part << "\" in\n" << box;
    }
  }

  // Every live record of REGULAR as a fresh Table reads it: the title and author of each.
  std::multimap<std::string, std::string> titlesAndAuthors() {
    data::Table fresh(dir.path());
    fresh.open("REGULAR", {"RTYPE", "RTITLE"});
    std::multimap<std::string, std::string> found;
    for (; !fresh.eof(); fresh.skip()) {
      found.emplace(text::withoutTrailingBlanks(fresh.field("TITLE")),
                    text::withoutTrailingBlanks(fresh.field("AUTHOR")));
    }
    return found;
  }

  std::uint32_t countedRecords() {
    return data::DbfFile::open(
               data::posixEnv().openFile(dir / "REGULAR.DBF", data::OpenMode::kRead, false))
        .recordCount();
  }

  // Types a title into the add form of the first type and saves it: the main menu's A, Enter on
  // Novel in the type list, the title, Ctrl-End; the type list's Esc back to the main menu.
  void addFromTheMainMenu(
      std::string_view title, const std::function<void()>& afterTheForm = [] {}) {
    backend.key('A').key(key::kEnter).text(title).key(key::kCtrlEnd);
    backend.check(afterTheForm);
  }

  std::string folder() const { return fs::absolute(dir.path()).lexically_normal().string(); }
};

// A table holding one record, two records or part of a record after its header's count: the
// opening says so in a box with the repair, writes are refused with the same words (nothing is
// written), check reports the same fact; after repair (and reindex where check then asks for it)
// every record is there and writes are made again.
TEST_F(HeldCatalogTest, RecordsAfterTheCountAreReadNeverWrittenOverAndRepairMendsThem) {
  const std::string regular = readBytes(dir / "REGULAR.DBF");
  const std::uint32_t counted = countedRecords();
  const std::size_t length = (regular.size() - 1 - 225) / counted;  // the sample's layout
  const auto uncounted = [&](const std::string& title) {
    std::string record = regular.substr(225, length);
    record.replace(1, title.size(), title);
    return record;
  };
  struct Case {
    const char* what;
    std::string after;
    std::string fact;
    std::size_t more;  // records every check counts after the repair
  };
  const std::string total = std::to_string(counted) + " records";
  const std::vector<Case> cases = {
      {"one record", uncounted("UNCOUNTED ONE") + "\x1A",
       "the file holds 1 record beyond the " + total + " its header counts (offset 4)", 1},
      {"two records", uncounted("UNCOUNTED ONE") + uncounted("UNCOUNTED TWO") + "\x1A",
       "the file holds 2 records beyond the " + total + " its header counts (offset 4)", 2},
      {"part of a record", uncounted("HALF").substr(0, 14),
       "the file holds part of a record (14 bytes) beyond the " + total +
           " its header counts (offset 4)",
       0},
  };
  for (const Case& c : cases) {
    const std::string damaged = regular.substr(0, regular.size() - 1) + c.after;
    writeBytes(dir / "REGULAR.DBF", damaged);
    writeBytes(dir / "RTYPE.NTX", readBytes(dir / "RTYPE.NTX"));
    session.vars.DBNAM = "Regular";
    backend.check([&] {
      expectBoxSays(
          {"The Regular catalog is open for reading only:", "REGULAR.DBF: " + c.fact,
           "'folian-admin repair " + folder() + "' mends the table, keeping every record"},
          std::string(c.what) + ", at the opening");
    });
    backend.key(key::kEnter);
    addFromTheMainMenu("NEVER WRITTEN", [&] {
      expectBoxSays({"The new record could not be added:", "REGULAR.DBF: " + c.fact,
                     "nothing is written to the table until it is repaired", "folian-admin repair"},
                    std::string(c.what) + ", the add refused");
    });
    backend.key(key::kEnter).key(key::kEsc).key(key::kF3);
    EXPECT_EQ(run([](ui::Session& s) { RECCOUNT(s); }), RunEnd::kReturned) << c.what;
    EXPECT_EQ(readBytes(dir / "REGULAR.DBF"), damaged) << c.what << ": the table was written";

    EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())),
              std::vector<std::string>{"REGULAR.DBF: " + c.fact})
        << c.what;
    admin::repairTables(dir.path());
    if (!admin::problemLines(admin::checkCatalogs(dir.path())).empty()) {
      // Records counted again have no keys yet: check asks for the indexes to be rebuilt.
      const std::vector<std::string> advice =
          admin::adviceLines(admin::checkCatalogs(dir.path()), dir.path());
      EXPECT_EQ(advice, std::vector<std::string>{"'folian-admin reindex " + dir.path().string() +
                                                 "' rebuilds the indexes from the tables."})
          << c.what;
      admin::reindexCatalogs(dir.path());
    }
    EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(countedRecords(), counted + c.more) << c.what;

    addFromTheMainMenu("WRITTEN AFTER THE REPAIR");
    backend.key(key::kEsc).key(key::kF3);
    EXPECT_EQ(run([](ui::Session& s) { RECCOUNT(s); }), RunEnd::kReturned) << c.what;
    EXPECT_EQ(titlesAndAuthors().count("WRITTEN AFTER THE REPAIR"), 1u) << c.what;
    EXPECT_EQ(countedRecords(), counted + c.more + 1) << c.what;
    writeBytes(dir / "REGULAR.DBF", regular);
    admin::reindexCatalogs(dir.path());
  }
}

// python3-dbf takes no lock: it appends to the table and changes a record while FOLIAN holds
// the catalog and has a record in its change form. FOLIAN's change is not written into the
// changed file (a box says so, and the next one that the indexes are now out of step), nothing
// of python3-dbf's is written over; once the indexes are rebuilt from FOLIAN's own shell, as the
// box advises, FOLIAN's add and change are made beside python3-dbf's records.
TEST_F(HeldCatalogTest, AProgramThatTakesNoLockWritesBesideFolianAndNeverUnder) {
  if (!fs::exists(kPython)) GTEST_SKIP() << "no " << kPython;
  writeBytes(dir / "other.py", R"(
import sys
try:
    import dbf
except ImportError:
    sys.exit(77)
t = dbf.Table(sys.argv[1], codepage='cp437')
t.open(mode=dbf.READ_WRITE)
t.append({'title': 'PYTHON APPENDED', 'type': 'NOVEL', 'author': 'PYTHON'})
dbf.write(t[1], author='PYTHON CHANGED')
t.close()
)");
  const std::string otherProgram = std::string(kPython) + " " + (dir / "other.py").string() + " " +
                                   (dir / "REGULAR.DBF").string();
  const auto original = titlesAndAuthors();
  bool skipped = false;

  backend.key(key::kEnter);                            // Regular
  backend.key('C').key(key::kEnter).key(key::kEnter);  // the first Novel, in its change form
  backend.key(key::kDown);                             // the title left as it was
  backend.check([&] {
    const int status = std::system(otherProgram.c_str());
    skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    ASSERT_TRUE(skipped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
  });
  backend.text("FOLIAN CHANGED").key(key::kDown);  // stored as the author entry is left
  backend.check([&] {
    if (skipped) return;
    expectBoxSays({"The change could not be saved:",
                   "REGULAR.DBF: another program changed the file since this program read it; "
                   "nothing was written",
                   "FOLIAN has read the catalog again as it now stands: try once more."},
                  "the change refused");
  });
  backend.key(key::kEnter);
  backend.check([&] {
    if (skipped) return;
    expectBoxSays({"The Regular catalog cannot be used:", "is out of step with its table",
                   "'folian-admin reindex " + folder() + "' rebuilds the indexes"},
                  "read again, the catalog as python3-dbf left it");
  });
  backend.key(key::kEnter).key(key::kEsc);  // the type list, then the main menu
  backend.check([&] {
    session.settings.shellCommand = {"/bin/sh"};
    backend.setCommandAction([&] { admin::reindexCatalogs(dir.path()); });
  });
  backend.key(key::kF5);  // the user follows the advice from FOLIAN's own shell
  addFromTheMainMenu("FOLIAN ADDED");
  backend.key(key::kEsc);
  backend.key('C').key(key::kEnter).key(key::kEnter).key(key::kDown);
  backend.text("FOLIAN CHANGED").key(key::kCtrlEnd).key(key::kEsc).key(key::kEsc);
  EXPECT_EQ(run([](ui::Session& s) { DOCENTRY(s); }), RunEnd::kProgramEnd);
  session.table.release();  // as the program's end closes its files
  if (skipped) GTEST_SKIP() << "python3-dbf is not installed (scripts/install-deps.sh installs it)";

  const auto after = titlesAndAuthors();
  EXPECT_EQ(after.size(), original.size() + 2);
  EXPECT_EQ(after.count("PYTHON APPENDED"), 1u);
  EXPECT_EQ(after.count("FOLIAN ADDED"), 1u);
  std::map<std::string, int> authors;
  for (const auto& [title, author] : after) ++authors[author.substr(0, 14)];
  EXPECT_EQ(authors["PYTHON CHANGED"], 1);
  EXPECT_EQ(authors["FOLIAN CHANGED"], 1);
  EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{});
}

// The F5 shell runs with the catalog let go: what is run there may hold and change it (here
// another program appends a record), and the main menu comes back with the new counts. When a
// program still holds it as the shell ends, a box says so and the selection screen comes back,
// with nothing held.
TEST_F(HeldCatalogTest, TheShellLetsGoOfTheCatalogAndTakesItAgainOrSaysWhyNot) {
  const std::unique_ptr<data::Env> other = data::newPosixEnv();
  std::optional<data::Table> keptOpen;
  backend.key(key::kEnter);  // Regular
  std::string howMany;
  backend.check([&] { howMany = rowsText(console.screen(), 14, 14); });
  backend.check([&] {
    backend.setCommandAction([&] {
      data::Table writer(dir.path(), *other);
      writer.open("REGULAR", {"RTYPE", "RTITLE"});
      writer.appendRecord({{"TITLE", "FROM THE SHELL"}, {"TYPE", "NOVEL"}});
    });
  });
  backend.key(key::kF5);
  backend.check([&] {
    const std::string now = rowsText(console.screen(), 14, 14);
    EXPECT_NE(now, howMany) << "the count after the shell";
    EXPECT_NE(now.find(std::to_string(session.vars.HOWMANY)), std::string::npos) << now;
    EXPECT_TRUE(session.table.holds("REGULAR"));
    backend.setCommandAction([&] {
      keptOpen.emplace(dir.path(), *other);  // a command left running in the background
      keptOpen->open("REGULAR", {"RTYPE", "RTITLE"});
    });
  });
  backend.key(key::kF5);
  backend.check([&] {
    expectBoxSays({"The Regular catalog cannot be used:",
                   "REGULAR.DBF: is in use by another program (another FOLIAN or folian-admin "
                   "has it open)",
                   "Leave the other program first, then try again."},
                  "the locks not to be had again");
  });
  backend.key(key::kEnter);
  backend.check([&] {
    EXPECT_FALSE(session.table.holds("REGULAR"));
    EXPECT_FALSE(session.table.holds(catalog::kUsageTable));
    EXPECT_NE(rowsText(console.screen(), 8, 8).find("Regular"), std::string::npos)
        << "the selection screen";
  });
  EXPECT_EQ(run([](ui::Session& s) { DOCENTRY(s); }), RunEnd::kScriptExhausted);
  keptOpen.reset();
  EXPECT_EQ(titlesAndAuthors().count("FROM THE SHELL"), 1u);
}

// UTILITY.DBF replaced by another program while the main menu waits: the date of use is stored
// in the table as it now stands, read again first, and the other program's row is kept.
TEST_F(HeldCatalogTest, TheDateOfUseGoesIntoTheUsageTableAsItNowStands) {
  session.vars.DBNAM = "Regular";
  backend.check([&] {
    fs::copy_file(dir / "UTILITY.DBF", dir / "NEWUSE.DBF");
    {
      folian::testing::LocklessEnv lockless(data::posixEnv());
      data::Table other(dir.path(), lockless);
      other.open("NEWUSE");
      other.locate(catalog::kUsageCatalog, "COMPUTER");
      other.replaceDate(catalog::kUsageDate, {1999, 12, 31});
    }
    fs::rename(dir / "NEWUSE.DBF", dir / "UTILITY.DBF");
  });
  backend.key(key::kEsc);
  EXPECT_EQ(run([](ui::Session& s) { RECCOUNT(s); }), RunEnd::kProgramEnd);
  data::Table usage(dir.path());
  usage.open(catalog::kUsageTable);
  usage.locate(catalog::kUsageCatalog, "COMPUTER");
  EXPECT_EQ(usage.dateField(catalog::kUsageDate), (data::Date{1999, 12, 31}));
  usage.locate(catalog::kUsageCatalog, "REGULAR");
  EXPECT_EQ(usage.dateField(catalog::kUsageDate), (data::Date{2026, 12, 22}));
}

}  // namespace
}  // namespace folian::app
