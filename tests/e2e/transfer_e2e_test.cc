// export and import through the real programs: a spreadsheet's CSV written by Python's csv module
// brought in and shown by FOLIAN as if typed in, the import refused beside a running FOLIAN, and
// the exit statuses and messages of both commands.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

struct ShellRun {
  int status = -1;
  std::string out, err;
};

// Runs `command` with /bin/sh in `dir`, where DIR and ADMIN stand for the folder and
// folian-admin; standard input from /dev/null unless the command says otherwise.
ShellRun shell(const TempDir& dir, std::string command) {
  for (const auto& [word, value] :
       {std::pair<std::string, std::string>{"ADMIN", "'" + std::string(FOLIAN_ADMIN_EXE) + "'"},
        {"DIR", dir.path().string()}}) {
    for (std::size_t at; (at = command.find(word)) != std::string::npos;) {
      command.replace(at, word.size(), value);
    }
  }
  const std::string whole = "cd '" + dir.path().string() + "' && (" + command + ") >'" +
                            (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int raw = std::system(whole.c_str());
  ShellRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readBytes(dir / "out");
  run.err = readBytes(dir / "err");
  return run;
}

// Rows a collector's spreadsheet holds, as Python's csv module writes them (CR LF, quotes where
// needed, UTF-8): mixed case, accents, commas and quotes in values, empty cells.
constexpr const char* kSpreadsheet = R"PY(
import csv
rows = [
    ["title", "Author", "TYPE", "desc", "Loc", "com"],
    ["Les Misérables", "Victor Hugo", "Novel", "Paris, 1832", "", ""],
    ["Der Zauberberg", "Thomas Mann", "novel", "", "Shelf 2", 'first "edition"'],
    ["Été à Noël", "Zoë Ångström", "Text", "", "", ""],
]
with open("books.csv", "w", encoding="utf-8", newline="") as out:
    csv.writer(out).writerows(rows)
)PY";

class TransferEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    admin::initCatalogs(dir_ / "catalog", false);
    writeBytes(dir_ / "books.py", kSpreadsheet);
    ASSERT_EQ(shell(dir_, "python3 books.py").status, 0);
  }

  // FOLIAN on the catalog, at the main menu of the Regular catalog.
  void toTheRegularMainMenu(PtyTerminal& terminal) {
    ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
    terminal.send(" ");
    ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
    terminal.send(kEnter);
    ASSERT_TRUE(rowHas(terminal, 14, "Number of Records"));
  }

  TempDir dir_;
};

TEST_F(TransferEndToEnd, ASpreadsheetsCsvShowsInThePickerAndTheFormsAsIfTypedIn) {
  ShellRun run = shell(dir_, "ADMIN import DIR/catalog regular books.csv");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "books.csv: added 3 records to REGULAR.DBF\n");
  EXPECT_EQ(run.err, "");

  PtyTerminal terminal({FOLIAN_EXE, "-C", (dir_ / "catalog").string()});
  toTheRegularMainMenu(terminal);
  ASSERT_TRUE(rowHas(terminal, 14, "Number of Records   :" + rightAligned(3, 9)));
  ASSERT_TRUE(rowHas(terminal, 16, "Novel      /" + rightAligned(2, 4)));
  // Locate, Novel: the two novels listed by their titles in upper case, accents kept.
  terminal.send("l");
  ASSERT_TRUE(rowHas(terminal, 5, "Database in Use: Regular"));
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 5, "List Of All Items for Type: NOVEL"));
  ASSERT_TRUE(terminal.waitFor(
      [&] {
        const std::string screen = terminal.dump();
        return screen.find("LES MISÉRABLES") != std::string::npos &&
               screen.find("DER ZAUBERBERG") != std::string::npos;
      },
      "both novels in the picker"));
  // The first in the list, viewed: every field as the add form would have stored it.
  terminal.send(kHome);
  terminal.send(kEnter);
  ASSERT_TRUE(rowHas(terminal, 14, "[ VIEW a Record ]"));
  // The title row may come after the frame's: which title it is, once it is there.
  const auto titleShows = [&](std::string_view title) {
    return terminal.rowText(16).find(title) != std::string::npos;
  };
  ASSERT_TRUE(
      terminal.waitFor([&] { return titleShows("LES MISÉRABLES") || titleShows("DER ZAUBERBERG"); },
                       "the viewed record's title"));
  const bool misérablesFirst = titleShows("LES MISÉRABLES");
  if (misérablesFirst) {
    EXPECT_TRUE(rowHas(terminal, 17, "VICTOR HUGO"));
    EXPECT_TRUE(rowHas(terminal, 19, "PARIS, 1832"));
  } else {
    EXPECT_TRUE(rowHas(terminal, 16, "DER ZAUBERBERG"));
    EXPECT_TRUE(rowHas(terminal, 17, "THOMAS MANN"));
    EXPECT_TRUE(rowHas(terminal, 20, "SHELF 2"));
    EXPECT_TRUE(rowHas(terminal, 21, "FIRST \"EDITION\""));
  }
  EXPECT_TRUE(rowHas(terminal, 18, "NOVEL"));
  terminal.send("x");
  backToTheMainMenu(terminal);
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);

  // And out again as UTF-8, the text Python's csv module reads back (ë has no capital in code
  // page 437: it stays as typed, as in the forms).
  run = shell(dir_,
              "ADMIN export DIR/catalog REGULAR --order title --output out.csv && python3 -c "
              "'import csv; print([r[:2] for r in csv.reader(open(\"out.csv\", "
              "encoding=\"utf-8\", newline=\"\"))])'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "out.csv: 3 records of the Regular catalog\n"
            "[['TITLE', 'AUTHOR'], ['DER ZAUBERBERG', 'THOMAS MANN'], "
            "['LES MISÉRABLES', 'VICTOR HUGO'], ['ÉTÉ à NOëL', 'ZOë ÅNGSTRÖM']]\n");
}

TEST_F(TransferEndToEnd, ImportIsRefusedWhileFolianHoldsTheCatalogAndItsDryRunReadsBesideIt) {
  PtyTerminal terminal({FOLIAN_EXE, "-C", (dir_ / "catalog").string()});
  toTheRegularMainMenu(terminal);
  const std::string before = readBytes(dir_ / "catalog" / "REGULAR.DBF");
  const ShellRun run = shell(dir_, "ADMIN import DIR/catalog regular books.csv");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "folian-admin import: REGULAR.DBF: is in use by another program (another FOLIAN or "
            "folian-admin has it open)\nLeave the other program first, then try again.\n");
  // A dry run only reads: beside FOLIAN, as check and find do.
  const ShellRun dry = shell(dir_, "ADMIN import DIR/catalog regular books.csv --dry-run");
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "books.csv: would add 3 records to REGULAR.DBF (a dry run: nothing was changed)\n");
  EXPECT_EQ(readBytes(dir_ / "catalog" / "REGULAR.DBF"), before);
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
  EXPECT_EQ(shell(dir_, "ADMIN import DIR/catalog regular books.csv").status, 0);
}

// Export reads beside a running FOLIAN, as check does.
TEST_F(TransferEndToEnd, ExportWorksWhileFolianHoldsTheCatalog) {
  ASSERT_EQ(shell(dir_, "ADMIN import DIR/catalog regular books.csv").status, 0);
  const std::string expected = shell(dir_, "ADMIN export DIR/catalog regular").out;
  PtyTerminal terminal({FOLIAN_EXE, "-C", (dir_ / "catalog").string()});
  toTheRegularMainMenu(terminal);
  const ShellRun run = shell(dir_, "ADMIN export DIR/catalog regular");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  terminal.send(kEsc);
  EXPECT_EQ(terminal.waitExit(), 0);
}

TEST_F(TransferEndToEnd, EveryStatusAndMessageOfExportAndImport) {
  ASSERT_EQ(shell(dir_, "ADMIN import DIR/catalog regular books.csv").status, 0);
  writeBytes(dir_ / "kept.csv", "the old file\n");
  writeBytes(dir_ / "bad.csv", "TITLE,TYPE\r\nA,POEM\r\nB,NOVEL,x\r\n");
  const std::string tryAdmin = "Try 'folian-admin --help'.\n";
  struct Row {
    const char* what;
    std::string command;
    int status;
    std::string out;  // what standard output starts with ("": nothing)
    std::string err;  // standard error, whole
  };
  const std::vector<Row> rows = {
      {"export to standard output", "ADMIN export DIR/catalog Regular", 0,
       "TITLE,AUTHOR,TYPE,DESC,LOC,COM\r\nLES MIS", ""},
      {"a full standard output", "ADMIN export DIR/catalog regular >/dev/full", 1, "",
       "folian-admin export: cannot write to standard output: No space left on device\n"},
      {"a reader that went away",
       "(sleep 0.3; ADMIN export DIR/catalog regular --format json; echo \"status $?\" >&2) | true",
       0, "", "folian-admin export: cannot write to standard output: Broken pipe\nstatus 1\n"},
      {"an output that cannot be written whole",
       // No file may grow (standard error too: it reaches the test through a pipe).
       "(ulimit -f 0; trap '' XFSZ; ADMIN export DIR/catalog regular --output kept.csv; "
       "echo \"status $?\") 2>&1 | cat >&2",
       0, "",
       "folian-admin export: kept.csv: File too large (kept.csv is kept as it was)\nstatus 1\n"},
      {"export of the wrong catalog", "ADMIN export DIR/catalog books", 2, "",
       "folian-admin: export: CATALOG is regular or computer, not 'books'\n" + tryAdmin},
      {"export in a wrong format", "ADMIN export DIR/catalog regular --format xml", 2, "",
       "folian-admin: export: --format is csv or json, not 'xml'\n" + tryAdmin},
      {"export without its catalog", "ADMIN export DIR/catalog", 2, "",
       "folian-admin: export: expected DIR CATALOG, got 1 argument\n" + tryAdmin},
      {"an option without its value", "ADMIN export DIR/catalog regular --order", 2, "",
       "folian-admin: export: option '--order' needs a value\n" + tryAdmin},
      {"import's option to export", "ADMIN export DIR/catalog regular --dry-run", 2, "",
       "folian-admin: export: unknown option '--dry-run'\n" + tryAdmin},
      {"export of no catalog", "ADMIN export DIR regular", 1, "",
       "folian-admin export: " + dir_.path().string() + ": holds no catalog\n'folian-admin init " +
           dir_.path().string() + "' creates a new, empty catalog there.\n"},
      {"import from standard input",
       "printf 'TITLE,TYPE\\r\\nFrom a pipe,text\\r\\n' | ADMIN import DIR/catalog regular -", 0,
       "standard input: added 1 record to REGULAR.DBF\n", ""},
      {"likely duplicates, --format given",
       "ADMIN import DIR/catalog regular books.csv --format csv --skip-duplicates", 0,
       "books.csv:2: likely a duplicate of record 1, \"LES MISÉRABLES\" by \"VICTOR HUGO\"; left "
       "out\n",
       ""},
      {"refusals", "ADMIN import DIR/catalog regular bad.csv", 1, "",
       "bad.csv:2: TYPE: \"POEM\" is none of the Regular catalog's types: NOVEL, BIOGRAPHY, "
       "AUTO-BIOGRAPHY, FICTION, NON-FICTION, TEXT (--any-type takes it)\n"
       "bad.csv:3: 3 values, and the header row names 2 fields\n"
       "bad.csv: nothing was added to REGULAR.DBF: 2 refusals\n"},
      {"refusals in a dry run", "ADMIN import --dry-run DIR/catalog regular bad.csv", 1, "",
       "bad.csv:2: TYPE: \"POEM\" is none of the Regular catalog's types: NOVEL, BIOGRAPHY, "
       "AUTO-BIOGRAPHY, FICTION, NON-FICTION, TEXT (--any-type takes it)\n"
       "bad.csv:3: 3 values, and the header row names 2 fields\n"
       "bad.csv: nothing was added to REGULAR.DBF: 2 refusals\n"},
      {"a dry run", "ADMIN import DIR/catalog computer books.csv --dry-run --any-type", 0,
       "books.csv: would add 3 records to COMPUTER.DBF (a dry run: nothing was changed)\n", ""},
      {"a file that cannot be read", "ADMIN import DIR/catalog regular nowhere.csv", 1, "",
       "folian-admin import: nowhere.csv: cannot be read: No such file or directory\n"},
      {"a type that is none", "ADMIN import DIR/catalog regular books.csv --type poem", 2, "",
       "folian-admin: import: --type 'poem' is none of the types of the Regular catalog: NOVEL, "
       "BIOGRAPHY, AUTO-BIOGRAPHY, FICTION, NON-FICTION, TEXT\n" +
           tryAdmin},
  };
  for (const Row& row : rows) {
    const ShellRun run = shell(dir_, row.command);
    EXPECT_EQ(run.status, row.status) << row.what << "\n" << run.out << run.err;
    if (row.out.empty()) {
      EXPECT_EQ(run.out, "") << row.what;
    } else {
      EXPECT_EQ(run.out.substr(0, row.out.size()), row.out) << row.what;
    }
    EXPECT_EQ(run.err, row.err) << row.what;
  }
  EXPECT_EQ(readBytes(dir_ / "kept.csv"), "the old file\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kept.csv")) << entry.path();
  }
}

}  // namespace
}  // namespace folian::e2e
