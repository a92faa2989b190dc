/*
 * Checks how the program's settings are derived from environment variables, and how a program is
 * looked up in a PATH string. The fixture keeps a map that stands in for the environment and a
 * temporary folder in which small scripts are created. A test fills the map, often pointing PATH
 * or SHELL at those scripts, and then calls read(), which passes settingsFromEnvironment a lookup
 * over the map. The map is read afresh at each call, so a test can change it and read again.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace folian::app {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // A name missing from the map gives nullptr (unset), while one stored as "" gives an empty
  // string, so tests can tell the two apart.
  ui::Settings read() {
    return settingsFromEnvironment([&](const char* name) -> const char* {
      const auto found = environment.find(name);
      // The pointer leads into the map's own string and holds only until that entry is changed or
      // erased.
      return found == environment.end() ? nullptr : found->second.c_str();
    });
  }
  // Any folder within `name` must exist already: the stream does not create folders, and its
  // failure to open would go unnoticed here.
  std::filesystem::path program(const std::string& name, bool executable = true) {
    const auto path = dir / name;
    // The unnamed stream closes at the end of this statement, so the script is written before its
    // mode is set.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }

  testing::TempDir dir;
  std::map<std::string, std::string> environment;
};

TEST_F(SettingsTest, ManualViewerFromTheEnvironmentRunsThroughTheShell) {
  environment["FOLIAN_MANUAL"] = "less /usr/share/doc/folian.txt";
  // The whole value is one argument after -c, so splitting it into words is left to the shell.
  EXPECT_EQ(read().manualCommand,
            (std::vector<std::string>{"/bin/sh", "-c", "less /usr/share/doc/folian.txt"}));
}

TEST_F(SettingsTest, DefaultManualIsTheManualPageThroughMan) {
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  program("bin/man");
  // Two relative folders come before the absolute one, so the expected path shows that they were
  // passed over.
  environment["PATH"] = ".:relative:" + bin.string();
  // Set but empty counts as unset; otherwise the command would be the shell with an empty script.
  environment["FOLIAN_MANUAL"] = "";
  const ui::Settings settings = read();
  ASSERT_EQ(settings.manualCommand.size(), 3u);
  EXPECT_EQ(settings.manualCommand[0], (bin / "man").string()) << "relative PATH folders skipped";
  EXPECT_EQ(settings.manualCommand[1], "-l");
  // Only the file name is compared, which leaves open the folder the page is taken from.
  EXPECT_EQ(std::filesystem::path(settings.manualCommand[2]).filename(), "folian.1");
}

TEST_F(SettingsTest, ShellMustBeAnAbsolutePathToAProgram) {
  const auto shell = program("myshell");
  const auto notExecutable = program("plainfile", false);
  struct Case {
    const char* shell;  // nullptr: unset
    std::string expected;
  };
  // Each refused value fails for its own reason: "myshell" exists but is given without a folder,
  // plainfile has mode 0644, and the temporary folder is an absolute path but no program. Only the
  // last row meets every condition.
  const Case cases[] = {
      {nullptr, "/bin/sh"},
      {"", "/bin/sh"},
      {"myshell", "/bin/sh"},
      {notExecutable.c_str(), "/bin/sh"},
      {dir.path().c_str(), "/bin/sh"},
      {shell.c_str(), shell.string()},
  };
  for (const Case& c : cases) {
    // Without this the unset row would depend on what was stored before it.
    environment.erase("SHELL");
    if (c.shell != nullptr) environment["SHELL"] = c.shell;
    EXPECT_EQ(read().shellCommand, std::vector<std::string>{c.expected})
        << "SHELL=" << (c.shell ? c.shell : "(unset)");
  }
}

TEST_F(SettingsTest, PrinterCommandAndFormatFromTheSettingsElseLpAsTextElseNone) {
  using devices::PrintFormat;
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  program("bin/lp");
  const std::string lp = (bin / "lp").string();
  // The pipe and the quoted blank would be altered by any splitting or quoting on the way, so they
  // show that the text reaches the shell unchanged.
  const std::string custom = "lp -d office -o raw | tee 'a b'";
  struct Case {
    bool lpOnPath;
    const char* printer;  // FOLIAN_PRINTER; nullptr: unset
    const char* format;   // FOLIAN_PRINTER_FORMAT; nullptr: unset
    std::vector<std::string> command;
    PrintFormat expected;
  };
  // With no format given, a custom command or a missing lp yields kEscp, while lp found on PATH
  // yields kText. A given format wins in each case and is matched without regard to case, as
  // "TEXT" and "Text" show. For lp the format also picks the options: raw for escp, cpi and lpi
  // for text.
  const std::vector<Case> cases = {
      {false, nullptr, nullptr, {}, PrintFormat::kEscp},  // into FOLIAN.PRN
      {false, nullptr, "text", {}, PrintFormat::kText},
      {true, nullptr, nullptr, {lp, "-o", "cpi=12", "-o", "lpi=7"}, PrintFormat::kText},
      {true, "", "", {lp, "-o", "cpi=12", "-o", "lpi=7"}, PrintFormat::kText},  // empty is unset
      {true, nullptr, "escp", {lp, "-o", "raw"}, PrintFormat::kEscp},
      {true, nullptr, "TEXT", {lp, "-o", "cpi=12", "-o", "lpi=7"}, PrintFormat::kText},
      {true, custom.c_str(), nullptr, {"/bin/sh", "-c", custom}, PrintFormat::kEscp},
      {false, custom.c_str(), "Text", {"/bin/sh", "-c", custom}, PrintFormat::kText},
      {true, custom.c_str(), "escp", {"/bin/sh", "-c", custom}, PrintFormat::kEscp},
  };
  for (const Case& c : cases) {
    // The folder "nowhere" is not created, so lp stays missing even on a machine that has one
    // installed.
    environment["PATH"] = c.lpOnPath ? bin.string() : (dir / "nowhere").string();
    environment.erase("FOLIAN_PRINTER");
    environment.erase("FOLIAN_PRINTER_FORMAT");
    if (c.printer != nullptr) environment["FOLIAN_PRINTER"] = c.printer;
    if (c.format != nullptr) environment["FOLIAN_PRINTER_FORMAT"] = c.format;
    const ui::Settings settings = read();
    const std::string row = std::string("lp ") + (c.lpOnPath ? "on PATH" : "missing") +
                            ", FOLIAN_PRINTER=" + (c.printer ? c.printer : "(unset)") +
                            ", FOLIAN_PRINTER_FORMAT=" + (c.format ? c.format : "(unset)");
    EXPECT_EQ(settings.printerCommand, c.command) << row;
    EXPECT_EQ(settings.printerFormat, c.expected) << row;
  }
  // The last row's PATH and custom printer are still set, so the format is all that changes here.
  environment["FOLIAN_PRINTER_FORMAT"] = "pdf";
  try {
    read();
    // Reached only when read() returns normally, which would otherwise let the test pass
    // unnoticed.
    ADD_FAILURE() << "a format that is neither escp nor text is refused";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("FOLIAN_PRINTER_FORMAT is \"pdf\""), std::string::npos)
        << error.what();
  }
}

TEST_F(SettingsTest, FindOnPathSkipsRelativeFoldersAndNonPrograms) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  program("a/tool", false);
  const auto tool = program("b/tool");
  // The leading "::" makes empty entries, which by shell custom mean the current folder. Folder a
  // comes before b but its tool is not executable, so the search must go on to b.
  const std::string path = "::" + (dir / "a").string() + ":" + (dir / "b").string();
  EXPECT_EQ(findOnPath("tool", path.c_str()), tool.string());
  // A failed search gives back the bare name rather than an empty string, and a null path does the
  // same.
  EXPECT_EQ(findOnPath("missing", path.c_str()), "missing");
  EXPECT_EQ(findOnPath("tool", nullptr), "tool");
}

}  // namespace
}  // namespace folian::app
