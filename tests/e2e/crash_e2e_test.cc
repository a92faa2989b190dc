// The real program cut off in the middle of its saves, under strace, which delivers a signal at
// a chosen system call: twelve adds in one session killed at each write of an index page that a
// split makes, and a save that SIGTERM or SIGHUP reaches while its step is under way. The catalog
// is then opened as FOLIAN opens it: folian-admin check finds nothing wrong, with no reindex, and
// every add that returned is there.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "data/dbf.h"
#include "data/table.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr int kAdds = 12;

bool haveStrace() {
  return ::access("/usr/bin/strace", X_OK) == 0;
}

std::string addedTitle(int n) {
  char title[32];
  std::snprintf(title, sizeof title, "E2E ADD %02d", n);
  return title;
}

// Waits for `text` on `row`, or for the program to end.
bool rowShowsUnlessEnded(PtyTerminal& terminal, int row, const std::string& text) {
  terminal.waitFor(
      [&] { return terminal.exited() || terminal.rowText(row).find(text) != std::string::npos; },
      text);
  return !terminal.exited() && terminal.rowText(row).find(text) != std::string::npos;
}

// From the notice to the Regular catalog's main menu, then `adds` novels added one after the
// other, each back at the main menu before the next; stops when the program ends. Returns how
// many adds came back to the type list (saved).
int addNovels(PtyTerminal& terminal, int adds) {
  if (!rowShowsUnlessEnded(terminal, 23, "[ Press Any Key To Continue ]")) return 0;
  terminal.send(" ");
  if (!rowShowsUnlessEnded(terminal, 8, "To work with your Regular database")) return 0;
  terminal.send(kEnter);
  int saved = 0;
  for (int n = 1; n <= adds; ++n) {
    if (!rowShowsUnlessEnded(terminal, 14, "Number of Records")) return saved;
    terminal.send("a");
    if (!rowShowsUnlessEnded(terminal, 5, "Database in Use: Regular")) return saved;
    terminal.send(kEnter);
    if (!rowShowsUnlessEnded(terminal, 15, "[ Add a Record ]")) return saved;
    terminal.send(addedTitle(n));
    terminal.send(kCtrlEnd);
    if (!rowShowsUnlessEnded(terminal, 5, "Database in Use: Regular")) return saved;
    saved = n;
    terminal.send(kEsc);
  }
  return saved;
}

// One line of strace's log of pwrite64: the file written and the offset.
struct PageWrite {
  std::string file;
  std::uint64_t offset = 0;
};

// The pwrite64 calls of a log written with -y (file names in <>), in order.
std::vector<PageWrite> pwritesOf(const fs::path& log) {
  std::vector<PageWrite> writes;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t call = line.find("pwrite64(");
    if (call == std::string::npos || line.find("resumed") != std::string::npos) continue;
    const std::size_t open = line.find('<', call), close = line.find('>', open);
    const std::size_t comma = line.rfind(", "), end = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || comma == std::string::npos ||
        end == std::string::npos || end < comma) {
      continue;
    }
    writes.push_back({fs::path(line.substr(open + 1, close - open - 1)).filename().string(),
                      std::stoull(line.substr(comma + 2, end - comma - 2))});
  }
  return writes;
}

class CrashEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveStrace()) GTEST_SKIP() << "strace is not installed";
    admin::initCatalogs(base_.path(), true);
    for (const auto& entry : fs::directory_iterator(base_.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      files_[entry.path().filename().string()] = bytes.str();
    }
  }

  void restore(const TempDir& dir) const {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    for (const auto& [name, bytes] : files_) {
      std::ofstream(dir / name, std::ios::binary) << bytes;
    }
  }

  static std::vector<std::string> underStrace(const TempDir& dir,
                                              const std::vector<std::string>& options) {
    // A leak check cannot run under ptrace (in a build with the sanitizers).
    std::vector<std::string> argv = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                                     "/usr/bin/strace", "-f", "-qq"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const char* arg : {FOLIAN_EXE, "-C"}) argv.emplace_back(arg);
    argv.push_back(dir.path().string());
    return argv;
  }

  // The catalog opened as FOLIAN opens it (which completes a journalled write), then checked:
  // nothing wrong, and the first `saved` adds there, in order, with at most one more.
  void expectSoundWithEveryAdd(const TempDir& dir, int saved, const std::string& when) const {
    {
      data::Table table(dir.path());
      catalog::SharedVariables vars;
      catalog::countRecords(table, catalog::regularCatalog(), vars);
      table.open("REGULAR", {"RTITLE", "RTYPE"});
    }
    EXPECT_EQ(admin::problemLines(admin::checkCatalogs(dir.path())), std::vector<std::string>{})
        << when;
    data::Table table(dir.path());
    table.open("REGULAR", {"RTITLE"});
    int found = 0;
    for (table.locate(catalog::kTitle, "E2E ADD"); !table.eof(); table.skip()) {
      if (!table.field(catalog::kTitle).starts_with("E2E ADD")) break;
      ++found;
      EXPECT_TRUE(table.field(catalog::kTitle).starts_with(addedTitle(found))) << when;
    }
    EXPECT_GE(found, saved) << when << ": an add that returned is missing";
    EXPECT_LE(found, saved + 1) << when;
  }

  TempDir base_;
  std::map<std::string, std::string> files_;
};

// The pwrite64 calls of the twelve adds that write index pages past the index's first end (the
// new pages of splits, before their step is journalled and again in place after it): SIGKILL at
// each, then the catalog opened again is sound.
TEST_F(CrashEndToEnd, TwelveAddsKilledAtEachSplitLeaveASoundCatalog) {
  const TempDir dir;
  restore(dir);
  const fs::path log = dir.path().parent_path() / (dir.path().filename().string() + ".log");
  std::vector<std::size_t> splits;
  {
    PtyTerminal terminal(underStrace(dir, {"-y", "-e", "trace=pwrite64", "-o", log.string()}));
    ASSERT_EQ(addNovels(terminal, kAdds), kAdds);
    ASSERT_TRUE(rowHas(terminal, 14, "Number of Records"));
    terminal.send(kEsc);
    ASSERT_EQ(terminal.waitExit(), 0) << terminal.dump();
    const std::vector<PageWrite> writes = pwritesOf(log);
    for (std::size_t i = 0; i < writes.size(); ++i) {
      const auto first = files_.find(writes[i].file);
      if (first != files_.end() && writes[i].file.ends_with(".NTX") &&
          writes[i].offset >= first->second.size()) {
        splits.push_back(i + 1);
      }
    }
    fs::remove(log);
  }
  ASSERT_GE(splits.size(), 2u) << "the adds split no index page";
  for (const std::size_t at : splits) {
    const std::string when = "killed at pwrite64 " + std::to_string(at);
    restore(dir);
    int saved = 0;
    {
      PtyTerminal terminal(
          underStrace(dir, {"-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                            "inject=pwrite64:signal=SIGKILL:when=" + std::to_string(at)}));
      saved = addNovels(terminal, kAdds);
      ASSERT_LT(saved, kAdds) << when << ": the program was not killed";
      terminal.waitExit();
    }
    expectSoundWithEveryAdd(dir, saved, when);
  }
}

// SIGTERM or SIGHUP while a save is journalled (at the sync of its step): the program ends once
// the step is written in place, with the terminal restored, and the record is saved whole.
TEST_F(CrashEndToEnd, ASignalDuringASaveEndsTheProgramOnceTheSaveIsWhole) {
  for (const char* signal : {"SIGTERM", "SIGHUP"}) {
    const std::string when = std::string(signal) + " during the first add";
    const TempDir dir;
    restore(dir);
    const auto countOf = [&] {
      const data::DbfFile dbf = data::DbfFile::open(
          data::posixEnv().openFile(dir / "REGULAR.DBF", data::OpenMode::kRead, false));
      return dbf.recordCount();
    };
    const std::uint32_t before = countOf();
    {
      // The journal's first sync is its creation; the second, the step's.
      PtyTerminal terminal(
          underStrace(dir, {"-o", "/dev/null", "-e", "trace=fdatasync", "-e",
                            std::string("inject=fdatasync:signal=") + signal + ":when=2"}));
      EXPECT_EQ(addNovels(terminal, 1), 0) << when;
      terminal.waitExit();
      EXPECT_FALSE(terminal.alternateScreen()) << when << ": the terminal is restored";
    }
    EXPECT_EQ(countOf(), before + 1) << when << ": the record is written in place before the end";
    expectSoundWithEveryAdd(dir, 1, when);
  }
}

}  // namespace
}  // namespace folian::e2e
