// Every exit status and message of the command lines of folian and folian-admin, as a table.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "support/temp_dir.h"
#include "version.h"

namespace folian::e2e {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// What one run left behind: the two outputs are read back whole from files, and the status is -1
// unless the command ended by an ordinary exit.
struct CommandRun {
  int status = -1;
  std::string out, err;
};

// Runs `program` with `arguments` (shell words, where DIR stands for the test's folder) and
// stdin from /dev/null, as `nobody` when `unprivileged` and we are root (for whom no folder is
// unreadable).
CommandRun runCommand(const TempDir& dir, const std::string& program, std::string arguments,
                      bool unprivileged = false) {
  // Each DIR becomes the folder's real path, so "check DIR/empty" names the `empty` of this test.
  // The search starts again from the beginning after each replacement, so it ends only because the
  // path itself does not contain DIR.
  for (std::size_t at; (at = arguments.find("DIR")) != std::string::npos;) {
    arguments.replace(at, 3, dir.path().string());
  }
  // Root reads a folder whatever its mode, so the drop to `nobody` is needed there, supplementary
  // groups included. Any other user already meets the permission bits, and the prefix stays empty.
  const std::string as = unprivileged && ::geteuid() == 0
                             ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                             : "";
  // The `cd` comes first so that a relative folder, such as FOLIAN_CATALOG=empty, is looked up
  // inside the test's folder. The program is quoted but the arguments are not: the shell must
  // split them and expand forms like $(printf ...). The shell itself opens the redirections,
  // before setpriv runs, so `out` and `err` are writable even when the program runs as `nobody`.
  const std::string command = "cd '" + dir.path().string() + "' && " + as + "'" + program + "' " +
                              arguments + " </dev/null >'" + (dir / "out").string() + "' 2>'" +
                              (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  CommandRun run;
  // system() returns a wait status, not the exit code, so it is decoded here. No row expects -1,
  // so a run without an exit code fails its row.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Both redirections truncate their file, so what is read here comes from this run and not from
  // the row before.
  run.out = readBytes(dir / "out");
  run.err = readBytes(dir / "err");
  return run;
}

// One run and what it must give. `what` labels failures, and for three rows it is also the key by
// which the test's loop finds them, so those labels must be spelled alike in both places.
struct Row {
  const char* what;
  std::string program;
  std::string arguments;
  int status;
  std::string out;  // what standard output starts with ("" : nothing)
  std::string err;  // standard error, whole ("" : nothing)
  // Set by the two "unreadable folder" rows, one for each program.
  bool unprivileged = false;
};

// The folder of the table: an empty folder, an unreadable one, a file, a catalog whose
// REGULAR.DBF is not a table.
void layOut(const TempDir& dir) {
  ::chmod(dir.path().c_str(), 0755);  // so that nobody can reach what is in it
  std::filesystem::create_directory(dir / "empty");
  // It is created first and loses its permissions after, which leaves a folder that exists but
  // cannot be listed: the case between "no such folder" and an empty one.
  std::filesystem::create_directory(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0);
  writeBytes(dir / "file", "not a folder\n");
  // A whole catalog is made first and one file overwritten, so REGULAR.DBF is the part that is
  // wrong.
  admin::initCatalogs(dir / "broken", false);
  // The letter x is byte 78h, which is why the `find DIR/broken` row expects "version byte 78h at
  // offset 0"; another filler would change that message.
  writeBytes(dir / "broken" / "REGULAR.DBF", std::string(600, 'x'));
  // The `find` rows rely on this catalog's records: "ellerby shelf" must give record 1 of the
  // regular catalog as the first line.
  admin::initCatalogs(dir / "sample", true);
}

// The checks are EXPECTs, so a failing row is reported and the rows after it still run. All rows
// share one folder, so a row must not change what later ones expect: a catalog created in
// DIR/empty, for example, would break the "holds no catalog" rows.
TEST(CommandLineEndToEnd, EveryStatusAndMessageOfBothPrograms) {
  TempDir dir;
  layOut(dir);
  const std::string folian = FOLIAN_EXE, admin = FOLIAN_ADMIN_EXE;
  const std::string version = versionString();
  const std::string licence = std::string(licenceLine()) + "\n";
  const std::string tryFolian = "Try 'folian --help'.\n";
  const std::string tryAdmin = "Try 'folian-admin --help'.\n";
  // The same text that runCommand puts in place of DIR, so expected messages can quote the full
  // path.
  const std::string d = dir.path().string();
  // Apart from `find`, a command line that cannot be understood gives 2 and ends with the "Try"
  // line, while a folder that cannot be used gives 1. `check` reports an empty folder on standard
  // output, as a finding; `repair` and `reindex` report it on standard error.
  const std::vector<Row> rows = {
      {"good usage", folian, "--help", 0, "Usage: folian [-C DIR]\n", ""},
      {"-h", folian, "-h", 0, "Usage: folian [-C DIR]\n", ""},
      {"--version", folian, "--version", 0, "folian " + version + "\n" + licence, ""},
      {"unknown option", folian, "--colour", 2, "",
       "folian: unknown option '--colour'\n" + tryFolian},
      {"unknown command", folian, "catalog", 2, "",
       "folian: unexpected argument 'catalog'\n" + tryFolian},
      {"missing argument", folian, "-C", 2, "", "folian: option -C needs a folder\n" + tryFolian},
      {"missing folder", folian, "-C DIR/nowhere", 1, "",
       "folian: " + d + "/nowhere: no such folder\n"},
      {"unreadable folder", folian, "-C DIR/locked", 1, "",
       "folian: " + d + "/locked: cannot be read (Permission denied)\n", true},
      {"not a folder", folian, "-C DIR/file", 1, "", "folian: " + d + "/file: not a folder\n"},
      {"setting not a folder", folian, "", 1, "", ""},  // replaced below
      {"folder without a catalog, not on a terminal", folian, "-C DIR/empty", 1, "",
       "folian: standard input is not a terminal\n"},
      {"wrong printer format", folian, "-C DIR/empty", 1, "",
       "folian: the setting FOLIAN_PRINTER_FORMAT is \"pdf\"; it can be escp or text\n"},

      {"good usage", admin, "--help", 0, "Usage: folian-admin COMMAND [OPTIONS] DIR\n", ""},
      {"-h", admin, "-h", 0, "Usage: folian-admin COMMAND [OPTIONS] DIR\n", ""},
      {"a command's -h", admin, "check -h", 0, "Usage: folian-admin check DIR\n", ""},
      {"--version", admin, "--version", 0, "folian-admin " + version + "\n" + licence, ""},
      {"unknown option", admin, "--bogus", 2, "",
       "folian-admin: unknown option '--bogus'\n" + tryAdmin},
      {"a command's unknown option", admin, "check --sample DIR", 2, "",
       "folian-admin: check: unknown option '--sample'\n" + tryAdmin},
      {"unknown command", admin, "bogus", 2, "",
       "folian-admin: unknown command 'bogus'\n" + tryAdmin},
      {"no command", admin, "", 2, "", "folian-admin: no command given\n" + tryAdmin},
      {"missing argument", admin, "check", 2, "",
       "folian-admin: check: expected one folder, got 0\n" + tryAdmin},
      {"missing folder", admin, "check DIR/nowhere", 1, "",
       "folian-admin check: " + d + "/nowhere: no such folder\n"},
      {"unreadable folder", admin, "reindex DIR/locked", 1, "",
       "folian-admin reindex: " + d + "/locked: cannot be read (Permission denied)\n", true},
      {"not a folder", admin, "init DIR/file", 1, "",
       "folian-admin init: " + d + "/file: not a folder\n"},
      {"folder without a catalog", admin, "check DIR/empty", 1,
       d + "/empty: holds none of the catalog's files\n'folian-admin init " + d +
           "/empty' creates a new, empty catalog there.\n",
       ""},
      {"folder without a catalog", admin, "repair DIR/empty", 1, "",
       "folian-admin repair: " + d + "/empty: holds no catalog\n'folian-admin init " + d +
           "/empty' creates a new, empty catalog there.\n"},
      {"folder without a catalog", admin, "reindex DIR/empty", 1, "",
       "folian-admin reindex: " + d + "/empty: holds no catalog\n'folian-admin init " + d +
           "/empty' creates a new, empty catalog there.\n"},
      {"file that is not a table", admin, "check DIR/broken", 1, "REGULAR.DBF: ", ""},

      // find's statuses are grep's: 0 found, 1 nothing found, 2 usage or an unreadable catalog.
      {"found", admin, "find DIR/sample ellerby shelf", 0,
       "regular | 1 | THE SALT ROAD | MARGARET ELLERBY | NOVEL | LIVING ROOM SHELF 1\n", ""},
      {"found, in one catalog, as JSON", admin, "find --json DIR/sample --catalog=computer guide",
       0, "[\n{\"catalog\": \"computer\", \"record\": ", ""},
      {"nothing found", admin, "find DIR/sample xyzzy", 1, "", ""},
      {"a catalog named in any case", admin, "find DIR/sample ellerby shelf --catalog Regular", 0,
       "regular | 1 | THE SALT ROAD | MARGARET ELLERBY | NOVEL | LIVING ROOM SHELF 1\n", ""},
      {"nothing found in that catalog", admin, "find DIR/sample ellerby --catalog computer", 1, "",
       ""},
      {"a word beginning with -", admin, "find DIR/sample -- -xyz", 1, "", ""},
      {"a character no catalog holds", admin, "find DIR/sample 5€", 1, "",
       "folian-admin find: no catalog holds the character U+20AC\n"},
      {"a command's -h", admin, "find -h", 0,
       "Usage: folian-admin find DIR WORD... [--catalog regular|computer] [--json]\n", ""},
      {"missing argument", admin, "find DIR/sample", 2, "",
       "folian-admin: find: expected a folder and the words to find\n" + tryAdmin},
      {"a word that is blanks", admin, "find DIR/sample '  '", 2, "",
       "folian-admin: find: no word to find, only blanks\n" + tryAdmin},
      {"a word that is no UTF-8", admin, "find DIR/sample \"$(printf 'caf\\351')\"", 2, "",
       "folian-admin: find: word 1 is not UTF-8\n" + tryAdmin},
      {"unknown catalog", admin, "find DIR/sample x --catalog books", 2, "",
       "folian-admin: find: --catalog is regular or computer, not 'books'\n" + tryAdmin},
      {"--catalog without a catalog", admin, "find DIR/sample x --catalog", 2, "",
       "folian-admin: find: --catalog needs a catalog: regular or computer\n" + tryAdmin},
      {"a command's unknown option", admin, "find DIR/sample x --count", 2, "",
       "folian-admin: find: unknown option '--count'\n" + tryAdmin},
      {"missing folder", admin, "find DIR/nowhere x", 2, "",
       "folian-admin find: " + d + "/nowhere: no such folder\n"},
      {"folder without a catalog", admin, "find DIR/empty x", 2, "",
       "folian-admin find: " + d + "/empty: holds no catalog\n'folian-admin init " + d +
           "/empty' creates a new, empty catalog there.\n"},
      {"file that is not a table", admin, "find DIR/broken x", 2, "",
       "folian-admin find: REGULAR.DBF: version byte 78h at offset 0: not a dBASE III table "
       "(03h expected)\nRestore REGULAR.DBF from a backup copy; 'folian-admin check " +
           d + "/broken' lists every problem of the catalog.\n"},
      {"where", admin, "where", 0, d + "/", ""},  // replaced below: FOLIAN_CATALOG
  };
  // Each row is copied because the table is const and some rows have their expectations replaced
  // below.
  for (Row row : rows) {
    std::string environment;
    // The folder comes from the setting and not from -C, so the message must also name
    // FOLIAN_CATALOG.
    if (std::string(row.what) == "setting not a folder") {
      environment = "FOLIAN_CATALOG='" + d + "/file' ";
      row.err = "folian: " + d + "/file (FOLIAN_CATALOG): not a folder\n";
    } else if (std::string(row.what) == "wrong printer format") {
      // Only the environment changes here; the expected message already stands in the table.
      environment = "FOLIAN_PRINTER_FORMAT=pdf ";
    } else if (std::string(row.what) == "where") {
      // The value is relative on purpose, while the output must show the absolute path.
      environment = "FOLIAN_CATALOG=empty ";
      row.out = d + "/empty\nFOLIAN works there since it is named by the setting FOLIAN_CATALOG.\n";
    }
    // runCommand puts the quoted program first, which leaves no place for an assignment before it.
    // With a setting, `env` is therefore the program, and the real one follows as an argument:
    // 'env' FOLIAN_PRINTER_FORMAT=pdf '.../folian' -C DIR/empty.
    const CommandRun run =
        runCommand(dir, environment.empty() ? row.program : "env",
                   environment.empty() ? row.arguments
                                       : environment + "'" + row.program + "' " + row.arguments,
                   row.unprivileged);
    // Labels such as "-h" occur more than once, so the program and arguments are added to tell the
    // rows apart.
    const std::string name = std::filesystem::path(row.program).filename().string() + " " +
                             row.arguments + " (" + row.what + ")";
    EXPECT_EQ(run.status, row.status) << name << "\n" << run.out << run.err;
    // An empty text is a prefix of anything, so "prints nothing" needs its own exact comparison.
    if (row.out.empty()) {
      EXPECT_EQ(run.out, "") << name;
    } else {
      // Only the start is compared, so a help text may go on after its usage line. Output shorter
      // than expected makes substr return less, and the row fails without an exception.
      EXPECT_EQ(run.out.substr(0, row.out.size()), row.out) << name;
    }
    EXPECT_EQ(run.err, row.err) << name;
    // Advice never asks for the command that just reported the problem.
    if (row.program == admin && row.arguments.find(' ') != std::string::npos) {
      // "check DIR/empty" gives "check". Arguments without a space, such as a lone "check", are
      // skipped.
      const std::string command = row.arguments.substr(0, row.arguments.find(' '));
      // The opening quote and the closing space limit the search to quoted advice: "Usage:
      // folian-admin check DIR" does not match. `find DIR/broken` may advise 'folian-admin check
      // ...', but `check DIR/broken` may not.
      EXPECT_EQ((run.out + run.err).find("'folian-admin " + command + " "), std::string::npos)
          << name << "\n"
          << run.out << run.err;
    }
  }
}

}  // namespace
}  // namespace folian::e2e
