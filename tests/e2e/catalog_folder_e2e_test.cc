// The folder the real program works in when it is started without -C, case by case: the
// setting FOLIAN_CATALOG, the current folder with and without a catalog, the XDG data folder,
// and nothing anywhere, where a box names the folder and the command that creates a catalog.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "admin/maintenance.h"
#include "e2e/pty_terminal.h"
#include "e2e/screen_waits.h"
#include "support/temp_dir.h"

namespace folian::e2e {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The text of rows 0 to 24 inside a box's sides, one line after the other apart by blanks, so
// that a sentence is found wherever it wraps.
std::string boxText(PtyTerminal& terminal) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    std::string line = terminal.rowText(row);
    for (std::size_t at; (at = line.find("║")) != std::string::npos;) line.replace(at, 3, " ");
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

struct FolderCase {
  const char* what;
  const char* current;  // the folder FOLIAN starts in, under the test's folder
  std::map<std::string, std::string> environment;  // DIR stands for the test's folder
  const char* used;    // the folder it should work in; nullptr: the catalog opens
  const char* reason;  // for a box: the rule it should give
};

TEST(CatalogFolderEndToEnd, SettingThenCurrentFolderThenXdgDataFolder) {
  const std::vector<FolderCase> cases = {
      {"the setting", "empty", {{"FOLIAN_CATALOG", "DIR/books"}}, nullptr, nullptr},
      {"a relative setting", "empty", {{"FOLIAN_CATALOG", "../books"}}, nullptr, nullptr},
      {"the current folder with a catalog", "books", {}, nullptr, nullptr},
      {"the XDG folder", "empty", {{"XDG_DATA_HOME", "DIR/xdg"}}, nullptr, nullptr},
      {"the home's data folder",
       "empty",
       {{"XDG_DATA_HOME", ""}, {"HOME", "DIR/home"}},
       nullptr,
       nullptr},
      {"a setting without a catalog",
       "books",
       {{"FOLIAN_CATALOG", "DIR/empty"}},
       "DIR/empty",
       "it is named by the setting FOLIAN_CATALOG."},
      {"nothing anywhere",
       "empty",
       {{"XDG_DATA_HOME", "DIR/nothing"}},
       "DIR/nothing/folian",
       "FOLIAN_CATALOG is not set and the current folder holds no catalog."},
  };
  TempDir dir;
  admin::initCatalogs(dir / "books", true);
  admin::initCatalogs(dir / "xdg" / "folian", true);
  admin::initCatalogs(dir / "home" / ".local" / "share" / "folian", true);
  fs::create_directories(dir / "empty");
  const auto expand = [&](std::string text) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
      text.replace(at, 3, dir.path().string());
    }
    return text;
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions options;
    options.directory = dir / c.current;
    options.environment = {{"FOLIAN_CATALOG", ""}, {"XDG_DATA_HOME", ""}};
    for (const auto& [name, value] : c.environment) options.environment[name] = expand(value);
    PtyTerminal terminal({FOLIAN_EXE}, options);
    ASSERT_TRUE(rowHas(terminal, 23, "[ Press Any Key To Continue ]"));
    terminal.send(" ");
    ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
    terminal.send("\r");
    if (c.used == nullptr) {
      ASSERT_TRUE(rowHas(terminal, 11, "Database In Use     : Regular"));
    } else {
      const std::string folder = expand(c.used);
      ASSERT_TRUE(terminal.waitFor(
          [&] {
            const std::string box = boxText(terminal);
            return box.find("creates a new, empty catalog there.") != std::string::npos &&
                   box.find("Press Any Key To Continue") != std::string::npos;
          },
          "the box"));
      const std::string box = boxText(terminal);
      EXPECT_NE(box.find("The folder " + folder + " holds no catalog."), std::string::npos) << box;
      EXPECT_NE(box.find(c.reason), std::string::npos) << box;
      EXPECT_NE(box.find("'folian-admin init " + folder + "' creates a new, empty catalog there."),
                std::string::npos)
          << box;
      terminal.send(" ");
      ASSERT_TRUE(rowHas(terminal, 8, "To work with your Regular database"));
    }
    terminal.send("\x1b");
    EXPECT_EQ(terminal.waitExit(), 0);
  }
  EXPECT_FALSE(fs::exists(dir / "nothing")) << "nothing is created without being asked";
}

}  // namespace
}  // namespace folian::e2e
