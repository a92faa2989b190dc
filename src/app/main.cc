/*
 * Starts the text-mode program: it reads the command line, settles on the catalog folder and runs
 * the screens on the terminal. Help, version and command-line errors are dealt with before any
 * folder is looked at, and the folder is settled before the terminal is opened, so those messages
 * go to an ordinary terminal. The screens do not end by returning: the end of the program reaches
 * main as an exception, which it turns into the exit status.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/selection.h"
#include "app/settings.h"
#include "app/start.h"
#include "catalog/catalog_folder.h"
#include "data/table.h"
#include "terminal/terminal.h"
#include "ui/session.h"
#include "version.h"
#include "video/bios.h"
#include "video/console.h"

namespace {

// These are the exit statuses the usage text promises; the two have to change together.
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
    "  -C DIR         work on the catalog in the folder DIR\n"
    "  -h, --help     show this text and end\n"
    "  --version      show the program's version and end\n"
    "\n"
    "The catalog folder: DIR of -C; else the folder in FOLIAN_CATALOG; else the\n"
    "current folder when it holds a catalog; else $XDG_DATA_HOME/folian\n"
    "(~/.local/share/folian). \"folian-admin where\" tells which one and why.\n"
    "\n"
    "Environment:\n"
    "  FOLIAN_CATALOG        the catalog folder when -C is not given\n"
    "  FOLIAN_MANUAL         command line of the manual viewer that F2 runs (through\n"
    "                        /bin/sh); without it the manual page, with \"man -l\"\n"
    "  SHELL                 the command shell that F5 runs; /bin/sh when unset or not\n"
    "                        an absolute path to a program\n"
    "  FOLIAN_PRINTER        command line that prints a listing read on its standard\n"
    "                        input (through /bin/sh); without it lp when it is on the\n"
    "                        PATH, else the listing goes into the file FOLIAN.PRN\n"
    "  FOLIAN_PRINTER_FORMAT what the printer command gets: escp (the printer's own\n"
    "                        control codes, code page 437) or text (UTF-8 pages apart\n"
    "                        by form feeds); text for lp without FOLIAN_PRINTER, else\n"
    "                        escp\n"
    "\n"
    "Files, all in the catalog folder:\n"
    "  REGULAR.DBF, COMPUTER.DBF    the two catalogs\n"
    "  RTYPE.NTX, RTITLE.NTX        the Regular catalog's indexes by type and by title\n"
    "  CTYPE.NTX, CTITLE.NTX        the Computer catalog's indexes by type and by title\n"
    "  UTILITY.DBF                  the last date each catalog was in use\n"
    "  REGULAR.TXT, COMPUTER.TXT    the text exports of the print menu\n"
    "  FOLIAN.PRN                   a listing no printer command took\n"
    "FOLIAN never creates the tables and indexes: \"folian-admin init DIR\" does,\n"
    "\"folian-admin check DIR\" verifies them and \"folian-admin reindex DIR\" rebuilds\n"
    "the indexes.\n"
    "\n"
    "Exit status: 0 when the program ends from its menus, 1 after an error it\n"
    "reports, 2 for a wrong command line.\n";

struct CommandLine {
  bool help = false;
  bool version = false;
  // Unset when -C was not given, which leaves the choice to the other rules of
  // chooseCatalogFolder.
  std::optional<std::filesystem::path> directory;
};

// The command line, or a message saying what is wrong with it.
struct ParsedCommandLine {
  CommandLine options;
  // Empty when the command line is good; otherwise the options hold only what came before the
  // fault.
  std::string error;
};

// Reading stops at the first fault, but --help and --version do not stop it, so "folian --help
// --bogus" is still an error. When -C is given twice, the later folder counts.
ParsedCommandLine parseCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      parsed.options.help = true;
    } else if (argument == "--version") {
      parsed.options.version = true;
    } else if (argument == "-C") {
      if (i + 1 >= argc) {
        parsed.error = "option -C needs a folder";
        return parsed;
      }
      // The increment consumes the folder's argument, so a folder whose name begins with "-" is
      // not taken for an option.
      parsed.options.directory = argv[++i];
    } else if (argument.starts_with("-C")) {
      // The folder may be joined to the option: "-C/srv/books" gives "/srv/books". The exact "-C"
      // has to be tested before this prefix, and this prefix before the general "-" below.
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

// Handed to chooseCatalogFolder as its way to look up variables; the result is null when the
// variable is not set.
const char* environmentValue(const char* name) {
  return std::getenv(name);
}

// Runs the screens on the terminal until the program ends. The terminal is given back before
// anything leaves this function, an exception included.
void runCatalog(const folian::catalog::CatalogFolder& folder) {
  folian::ui::Settings settings = folian::app::settingsFromEnvironment();
  settings.catalogFolder = folder;
  // The order of these objects matters: each is built on earlier ones, and they are destroyed in
  // reverse, so the session, the table and the console are gone before the terminal is given back.
  const std::unique_ptr<folian::video::Backend> terminal = folian::terminal::openTerminal();
  folian::video::Console console(*terminal);
  folian::video::VideoService video(console);
  folian::data::Table table(folder.path);
  folian::ui::Session session{console, video, table, std::move(settings), {}};
  folian::app::runProgram(session, folian::app::DOCENTRY);
}

// The catalog folder by the rules of chooseCatalogFolder, made the current folder when it
// exists, so that the commands FOLIAN runs (the printer command, the shell) start there. A
// folder that is not there yet is left for the selection screen to explain, unless -C named it.
// Returns the problem that stops the program, or "".
std::string settleInCatalogFolder(const std::optional<std::filesystem::path>& option,
                                  folian::catalog::CatalogFolder& folder) {
  // The error_code form reports a failure without throwing; this function is called outside main's
  // try block, where an exception would end the program without a message.
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) return std::string("the current folder cannot be found: ") + error.message();
  // The caller's folder is set before it is examined, so the selection screen can name it even
  // when it does not exist.
  folder = folian::catalog::chooseCatalogFolder(option, environmentValue, current);
  const std::string problem = folian::catalog::folderProblem(folder.path);
  // The case is told by the text of the message, so it has to match the wording of folderProblem
  // exactly.
  const bool missing = problem == "no such folder";
  if (missing && folder.rule != folian::catalog::FolderRule::kOption) return "";
  if (!problem.empty()) {
    // Naming the variable tells the user where a path that was not typed on the command line came
    // from.
    const bool bySetting = folder.rule == folian::catalog::FolderRule::kSetting;
    return folder.path.string() + (bySetting ? " (FOLIAN_CATALOG)" : "") + ": " + problem;
  }
  if (::chdir(folder.path.c_str()) != 0) {
    return folder.path.string() + ": cannot be entered (" + std::strerror(errno) + ")";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = parseCommandLine(argc, argv);
  // Tested before help and version, so a faulty command line gives status 2 even when it also asks
  // for help.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "folian: %s\nTry 'folian --help'.\n", parsed.error.c_str());
    return kExitUsage;
  }
  // Help wins when --version is given as well. Neither needs a catalog folder, so both work where
  // there is none.
  if (parsed.options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("folian %s\n%s\n", folian::versionString(), folian::licenceLine());
    return 0;
  }
  folian::catalog::CatalogFolder folder;
  if (const std::string problem = settleInCatalogFolder(parsed.options.directory, folder);
      !problem.empty()) {
    std::fprintf(stderr, "folian: %s\n", problem.c_str());
    return kExitError;
  }

  // The two normal ends are caught ahead of std::exception, so that leaving from the menus cannot
  // be reported as an error. When any of these handlers runs, runCatalog has been unwound and the
  // terminal given back, so the messages land on the user's normal screen.
  try {
    runCatalog(folder);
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
