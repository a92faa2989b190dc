// folian-admin: creates, checks, re-indexes and repairs the files of a FOLIAN catalog folder.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/commands.h"
#include "catalog/advice.h"
#include "catalog/catalog_folder.h"
#include "data/error.h"
#include "version.h"

namespace {

constexpr int kOk = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;

constexpr const char* kToolHelp =
    "Usage: folian-admin COMMAND [OPTIONS] DIR\n"
    "       folian-admin where\n"
    "       folian-admin --help | --version\n"
    "Maintains the tables and indexes of a FOLIAN catalog folder.\n"
    "\n"
    "Commands:\n"
    "  init [--sample] DIR  create the three tables and four indexes\n"
    "  check DIR            verify every table and index and report each problem\n"
    "  reindex DIR          rebuild the four indexes from the tables\n"
    "  repair DIR           remove what a cut-off write left after a table's last record\n"
    "  where                show the folder FOLIAN uses when started without -C, and why\n"
    "\n"
    "Options:\n"
    "  -h, --help           show this text, or with a command the details of that command\n"
    "  --version            show the program's version and end\n"
    "\n"
    "Run 'folian-admin COMMAND --help' for the details of a command.\n"
    "Commands that write refuse to run while FOLIAN or another program has the catalog open;\n"
    "check reads beside a running FOLIAN.\n"
    "Exit status: 0 success, 1 problems found or a command failed, 2 usage error.\n";

struct Command {
  std::string_view name;
  const char* help;
  bool takesFolder = true;
};

constexpr Command kCommands[] = {
    {"init",
     "Usage: folian-admin init [--sample] DIR\n"
     "Creates UTILITY.DBF (rows COMPUTER and REGULAR), REGULAR.DBF, COMPUTER.DBF and the\n"
     "indexes RTYPE.NTX, RTITLE.NTX, CTYPE.NTX and CTITLE.NTX in DIR (created when missing).\n"
     "Refuses, creating nothing, when any of these files already exists. The files appear\n"
     "together: an init cut off part way is finished or undone by running it again.\n"
     "  --sample  fill both catalogs with a small sample collection\n"},
    {"check",
     "Usage: folian-admin check DIR\n"
     "Verifies the tables and indexes in DIR: headers, every record's flag, index order,\n"
     "one key per record, keys equal to their fields, and files a cut-off command left.\n"
     "Prints each problem, then what mends it; exit status 1 when there is any.\n"},
    {"reindex",
     "Usage: folian-admin reindex DIR\n"
     "Rebuilds RTYPE.NTX, RTITLE.NTX, CTYPE.NTX and CTITLE.NTX from their tables, without\n"
     "reading the old index files. Each new index replaces the old one in a single rename.\n"},
    {"repair",
     "Usage: folian-admin repair DIR\n"
     "Mends what can be mended exactly in each table's header and end, keeping every\n"
     "record: removes a record a write cut off part way, counts whole records a damaged\n"
     "count left out, and sets a header or record length from the field descriptors.\n"},
    {"where",
     "Usage: folian-admin where\n"
     "Prints the folder FOLIAN works in when it is started here without -C, then the rule\n"
     "that chose it: the setting FOLIAN_CATALOG when it is set; else the current folder\n"
     "when it holds a catalog; else $XDG_DATA_HOME/folian (~/.local/share/folian). Says\n"
     "so when that folder holds no catalog yet.\n",
     false},
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "folian-admin: %s\nTry 'folian-admin --help'.\n", message.c_str());
  return kUsage;
}

int where() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "folian-admin where: the current folder cannot be found: %s\n",
                 error.message().c_str());
    return kProblems;
  }
  const folian::catalog::CatalogFolder folder = folian::catalog::chooseCatalogFolder(
      std::nullopt, [](const char* name) { return std::getenv(name); }, current);
  std::printf("%s\n", folder.path.c_str());
  std::printf("FOLIAN works there since %s.\n", folian::catalog::reasonFor(folder.rule).c_str());
  if (!folian::catalog::holdsCatalog(folder.path)) {
    std::printf(
        "It holds no catalog yet: %s\n",
        folian::catalog::adviceFor(folian::data::DataError::Remedy::kCreateCatalog, folder.path)
            .c_str());
  }
  return kOk;
}

// Everything written to standard output must have reached it: a full disk or a closed pipe
// makes the command fail, not report success.
int flushOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "folian-admin: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return kProblems;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kToolHelp, stdout);
    return kOk;
  }
  if (args[0] == "--version") {
    std::printf("folian-admin %s\n%s\n", folian::versionString(), folian::licenceLine());
    return kOk;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (c.name == args[0]) command = &c;
  }
  if (command == nullptr) {
    if (args[0].starts_with("-"))
      return usageError("unknown option '" + std::string(args[0]) + "'");
    return usageError("unknown command '" + std::string(args[0]) + "'");
  }

  bool sample = false;
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(command->help, stdout);
      return kOk;
    }
    if (args[i] == "--sample" && command->name == "init") {
      sample = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usageError(std::string(command->name) + ": unknown option '" + std::string(args[i]) +
                        "'");
    } else {
      operands.emplace_back(args[i]);
    }
  }
  if (!command->takesFolder) {
    if (!operands.empty()) {
      return usageError(std::string(command->name) + ": unexpected argument '" + operands[0] + "'");
    }
    return flushOutput(where());
  }
  if (operands.size() != 1) {
    return usageError(std::string(command->name) + ": expected one folder, got " +
                      std::to_string(operands.size()));
  }
  try {
    const bool sound =
        folian::admin::runCommand(command->name, {sample}, operands[0], stdout, stderr);
    return flushOutput(sound ? kOk : kProblems);
  } catch (const folian::data::DataError& error) {
    std::fprintf(stderr, "folian-admin %s: %s\n", std::string(command->name).c_str(), error.what());
    const std::string advice = folian::admin::adviceAfter(
        command->name, folian::catalog::adviceFor(error.remedy(), operands[0], error.file()));
    if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
    flushOutput(kProblems);
    return kProblems;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folian-admin %s: %s\n", std::string(command->name).c_str(), error.what());
    flushOutput(kProblems);
    return kProblems;
  }
}
