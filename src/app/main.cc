#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/selection.h"
#include "app/settings.h"
#include "app/start.h"
#include "data/table.h"
#include "terminal/terminal.h"
#include "ui/session.h"
#include "version.h"
#include "video/bios.h"
#include "video/console.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: folian [-C DIR]\n"
    "       folian --help | --version\n"
    "\n"
    "FOLIAN is a text-mode catalog of a private collection of books and computer\n"
    "documentation, on an 80x25 colour text screen. It keeps two catalogs, Regular\n"
    "(books) and Computer (documentation), and adds, changes, deletes, finds, prints\n"
    "and exports their records.\n"
    "\n"
    "Options:\n"
    "  -C DIR      work on the catalog in DIR instead of the current directory\n"
    "  --help      show this text and end\n"
    "  --version   show the program's version and end\n"
    "\n"
    "Environment:\n"
    "  FOLIAN_MANUAL  command line of the manual viewer that F2 runs (through /bin/sh);\n"
    "                 without it the manual page is shown with \"man -l\"\n"
    "  SHELL          the command shell that F5 runs; /bin/sh when unset or not an\n"
    "                 absolute path to a program\n"
    "  FOLIAN_PRINTER command line that prints a listing read on its standard input\n"
    "                 (through /bin/sh); without it \"lp -o raw\" when lp is on the\n"
    "                 PATH, else the listing goes into the file FOLIAN.PRN\n"
    "\n"
    "Files, all in the catalog directory:\n"
    "  REGULAR.DBF, COMPUTER.DBF    the two catalogs\n"
    "  RTYPE.NTX, RTITLE.NTX        the Regular catalog's indexes by type and by title\n"
    "  CTYPE.NTX, CTITLE.NTX        the Computer catalog's indexes by type and by title\n"
    "  UTILITY.DBF                  the last date each catalog was in use\n"
    "  REGULAR.TXT, COMPUTER.TXT    the text exports of the print menu\n"
    "FOLIAN never creates the tables and indexes: \"folian-admin init DIR\" does,\n"
    "\"folian-admin check DIR\" verifies them and \"folian-admin reindex DIR\" rebuilds\n"
    "the indexes.\n"
    "\n"
    "Exit status: 0 when the program ends from its menus, 1 after an error it\n"
    "reports, 2 for a wrong command line.\n";

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;
};

// The command line, or a message saying what is wrong with it.
struct ParsedCommandLine {
  CommandLine options;
  std::string error;
};

ParsedCommandLine parseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      parsed.options.help = true;
    } else if (argument == "--version") {
      parsed.options.version = true;
    } else if (argument == "-C") {
      if (i + 1 >= argc) {
        parsed.error = "option -C needs a directory";
        return parsed;
      }
      parsed.options.directory = argv[++i];
    } else if (argument.starts_with("-C")) {
      parsed.options.directory = std::string(argument.substr(2));
    } else if (argument.starts_with("-")) {
      parsed.error = "unknown option '" + std::string(argument) + "'";
      return parsed;
    } else {
      parsed.error = "unexpected argument '" + std::string(argument) + "'";
      return parsed;
    }
  }
  return parsed;
}

// Runs the screens on the terminal until the program ends. The terminal is given back before
// anything leaves this function, an exception included.
void runCatalog() {
  folian::ui::Settings settings = folian::app::settingsFromEnvironment();
  const std::unique_ptr<folian::video::Backend> terminal = folian::terminal::openTerminal();
  folian::video::Console console(*terminal);
  folian::video::VideoService video(console);
  folian::data::Table table(".");
  folian::ui::Session session{console, video, table, std::move(settings), {}};
  folian::app::runProgram(session, folian::app::DOCENTRY);
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "folian: %s\n\n%s", parsed.error.c_str(), kUsage);
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("folian %s\n", folian::versionString());
    return 0;
  }
  if (parsed.options.directory && ::chdir(parsed.options.directory->c_str()) != 0) {
    std::fprintf(stderr, "folian: cannot change to the catalog directory '%s': %s\n",
                 parsed.options.directory->c_str(), std::strerror(errno));
    return kExitUsage;
  }

  try {
    runCatalog();
  } catch (const folian::ui::ProgramEnd&) {
    return 0;
  } catch (const folian::video::LeaveRequested&) {
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folian: %s\n", error.what());
    return kExitError;
  } catch (...) {
    std::fprintf(stderr, "folian: stopped by an unexpected error\n");
    return kExitError;
  }
  // The start routine hands over to screens that never return; coming back is a fault.
  std::fprintf(stderr, "folian: the screens returned without ending the program\n");
  return kExitError;
}
