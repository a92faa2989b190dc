#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace folian::app {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  ui::Settings read() {
    return settingsFromEnvironment([&](const char* name) -> const char* {
      const auto found = environment.find(name);
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  }
  std::filesystem::path program(const std::string& name, bool executable = true) {
    const auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  testing::TempDir dir;
  std::map<std::string, std::string> environment;
};

TEST_F(SettingsTest, ManualViewerFromTheEnvironmentRunsThroughTheShell) {
  environment["FOLIAN_MANUAL"] = "less /usr/share/doc/folian.txt";
  EXPECT_EQ(read().manualCommand,
            (std::vector<std::string>{"/bin/sh", "-c", "less /usr/share/doc/folian.txt"}));
}

TEST_F(SettingsTest, DefaultManualIsTheManualPageThroughMan) {
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  program("bin/man");
  environment["PATH"] = ".:relative:" + bin.string();
  environment["FOLIAN_MANUAL"] = "";
  const ui::Settings settings = read();
  ASSERT_EQ(settings.manualCommand.size(), 3u);
  EXPECT_EQ(settings.manualCommand[0], (bin / "man").string()) << "relative PATH folders skipped";
  EXPECT_EQ(settings.manualCommand[1], "-l");
  EXPECT_EQ(std::filesystem::path(settings.manualCommand[2]).filename(), "folian.1");
}

TEST_F(SettingsTest, ShellMustBeAnAbsolutePathToAProgram) {
  const auto shell = program("myshell");
  const auto notExecutable = program("plainfile", false);
  struct Case {
    const char* shell;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, "/bin/sh"},
      {"", "/bin/sh"},
      {"myshell", "/bin/sh"},
      {notExecutable.c_str(), "/bin/sh"},
      {dir.path().c_str(), "/bin/sh"},
      {shell.c_str(), shell.string()},
  };
  for (const Case& c : cases) {
    environment.erase("SHELL");
    if (c.shell != nullptr) environment["SHELL"] = c.shell;
    EXPECT_EQ(read().shellCommand, std::vector<std::string>{c.expected})
        << "SHELL=" << (c.shell ? c.shell : "(unset)");
  }
}

TEST_F(SettingsTest, PrinterCommandFromTheSettingElseLpElseNone) {
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  environment["PATH"] = bin.string();
  EXPECT_EQ(read().printerCommand, std::vector<std::string>{}) << "no lp: into FOLIAN.PRN";

  program("bin/lp");
  EXPECT_EQ(read().printerCommand, (std::vector<std::string>{(bin / "lp").string(), "-o", "raw"}));

  environment["FOLIAN_PRINTER"] = "";
  EXPECT_EQ(read().printerCommand[0], (bin / "lp").string()) << "an empty setting is unset";

  environment["FOLIAN_PRINTER"] = "lp -d office -o raw | tee 'a b'";
  EXPECT_EQ(read().printerCommand,
            (std::vector<std::string>{"/bin/sh", "-c", "lp -d office -o raw | tee 'a b'"}));
}

TEST_F(SettingsTest, FindOnPathSkipsRelativeFoldersAndNonPrograms) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  program("a/tool", false);
  const auto tool = program("b/tool");
  const std::string path = "::" + (dir / "a").string() + ":" + (dir / "b").string();
  EXPECT_EQ(findOnPath("tool", path.c_str()), tool.string());
  EXPECT_EQ(findOnPath("missing", path.c_str()), "missing");
  EXPECT_EQ(findOnPath("tool", nullptr), "tool");
}

}  // namespace
}  // namespace folian::app
