// folian-admin: creates, checks, re-indexes and repairs the files of a FOLIAN catalog folder,
// brings records in and out of it, and finds them there.
#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include "admin/find.h"
#include "arguments.h"
#include "catalog/advice.h"
#include "catalog/catalog_folder.h"
#include "data/error.h"
#include "safekeeping.h"
#include "text/fold.h"
#include "transfer.h"
#include "version.h"

namespace {

// Exit statuses of the commands other than find, which has its own set further down. The help text
// promises these numbers, so the two must change together.
constexpr int kOk = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;

// This text is written by hand beside the table in commands(), and nothing ties the two together:
// a new command needs a line here, an entry there, and a way to its code through run.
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
    "  export DIR CATALOG   write the records of a catalog as CSV or JSON (UTF-8)\n"
    "  import DIR CATALOG FILE\n"
    "                       add the rows of a CSV or JSON file to a catalog, all or none\n"
    "  find DIR WORD...     print the records that hold every word (any field, any case)\n"
    "  trash DIR CATALOG    list what the forms deleted or changed, newest first\n"
    "  undelete DIR CATALOG N...\n"
    "                       put entries of the trash back into the catalog\n"
    "  backup DIR [FILE]    write the whole catalog into one checked archive (tar.gz)\n"
    "  restore FILE DIR     put a backup back into DIR, all or none\n"
    "  where                show the folder FOLIAN uses when started without -C, and why\n"
    "\n"
    "Options:\n"
    "  -h, --help           show this text, or with a command the details of that command\n"
    "  --version            show the program's version and end\n"
    "\n"
    "CATALOG is regular or computer, in any case.\n"
    "\n"
    "Examples:\n"
    "  folian-admin import ~/books regular books.csv     a spreadsheet's CSV into Regular\n"
    "  folian-admin export ~/books computer --format json --output computer.json\n"
    "                                                 the Computer catalog out to JSON\n"
    "  folian-admin find ~/books salt road               the records holding SALT and ROAD\n"
    "  folian-admin trash ~/books regular                what was deleted or changed\n"
    "  folian-admin undelete ~/books regular 12          entry 12 back into Regular\n"
    "  folian-admin backup ~/books                       folian-backup-DATE-TIME.tar.gz here\n"
    "  folian-admin restore folian-backup-20240501-140309.tar.gz ~/books\n"
    "                                                 that backup back into ~/books\n"
    "\n"
    "Run 'folian-admin COMMAND --help' for the details of a command.\n"
    "Commands that write refuse to run while FOLIAN or another program has the catalog open;\n"
    "check, export and find read beside a running FOLIAN.\n"
    "Exit status: 0 success, 1 problems found or a command failed, 2 usage error;\n"
    "find, as grep does: 0 something found, 1 nothing found, 2 usage error or a catalog\n"
    "it cannot read.\n";

// One entry of the command table. The operand names serve twice, as the words of the usage error
// and as the pattern checkOperands counts by: a name that starts with [ may be left out, and a
// last name that ends in ... may repeat. An entry that leaves operands out takes a single DIR, so
// a command without operands has to give an empty list, as where does.
struct Command {
  std::string_view name;
  const char* help;
  // What it is given after its name: the operands in order, the options that stand alone, and
  // the options that take a value (as "--option VALUE" or "--option=VALUE").
  std::vector<std::string_view> operands = {"DIR"};
  // Compared with the whole argument, so a flag given a value, such as --json=1, is an unknown
  // option.
  std::vector<std::string_view> flags = {};
  // Compared with the part of the argument before the first =, so that both ways of giving the
  // value find their option.
  std::vector<std::string_view> valued = {};
};

const std::vector<Command>& commands() {
  // Built on the first call and kept until the program ends, so main can hold a pointer to an
  // entry. The names and options are views of string literals, which last as long. find parses its
  // own options, so a new one for it has to be added there as well as here.
  static const std::vector<Command> table = {
      {"init",
       "Usage: folian-admin init [--sample] DIR\n"
       "Creates UTILITY.DBF (rows COMPUTER and REGULAR), REGULAR.DBF, COMPUTER.DBF and the\n"
       "indexes RTYPE.NTX, RTITLE.NTX, CTYPE.NTX and CTITLE.NTX in DIR (created when missing).\n"
       "Refuses, creating nothing, when any of these files already exists. The files appear\n"
       "together: an init cut off part way is finished or undone by running it again.\n"
       "  --sample  fill both catalogs with a small sample collection\n",
       {"DIR"},
       {"--sample"}},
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
      {"export",
       "Usage: folian-admin export DIR CATALOG [--format csv|json] [--output FILE]\n"
       "                           [--order title|type]\n"
       "Writes every record of the catalog (regular or computer) in DIR to standard output,\n"
       "as UTF-8: CSV with a header row TITLE,AUTHOR,TYPE,DESC,LOC,COM and CR LF line ends,\n"
       "or a JSON array of objects with \"record\" (the record's number) and the six fields.\n"
       "Values go without their trailing blanks; each stored character as FOLIAN shows it,\n"
       "so that 'folian-admin import --keep-case --any-type' gives back the same bytes.\n"
       "  --format csv|json  the format (default csv)\n"
       "  --output FILE      write FILE instead, replacing it only once it is complete\n"
       "  --order title|type in the order of the title or type index (default: the order\n"
       "                     in which the records were added)\n"
       "Example: folian-admin export ~/books computer --format json --output computer.json\n",
       {"DIR", "CATALOG"},
       {},
       {"--format", "--output", "--order"}},
      {"import",
       "Usage: folian-admin import DIR CATALOG FILE [--format csv|json] [--dry-run]\n"
       "                           [--keep-case] [--fold] [--cut] [--any-type] [--type TYPE]\n"
       "                           [--skip-duplicates]\n"
       "Adds the rows of FILE (- reads standard input) to the catalog (regular or computer)\n"
       "in DIR, with both its indexes: all of them, or, when any row is refused, none.\n"
       "FILE is UTF-8: CSV whose header row names the fields, or a JSON array of objects\n"
       "whose keys name them, in any case and order (TITLE, AUTHOR, TYPE, DESC, LOC, COM;\n"
       "\"record\" is passed over; a field not named is blank). Values are stored as the\n"
       "record forms store what is typed: in code page 437 and upper case. Each refusal is\n"
       "listed as FILE:LINE: FIELD: what is wrong (the first 20, then how many more).\n"
       "A row whose title and author are those of a record or of an earlier row (in any\n"
       "case, with or without accents) is reported as a likely duplicate, and added.\n"
       "  --format csv|json  the format (default: json for a FILE ending in .json, else csv)\n"
       "  --dry-run          say what would be added, refused and reported; change nothing\n"
       "  --keep-case        store the values as they are given, not upper-cased\n"
       "  --fold             store a character code page 437 lacks as its folding (Œ as OE)\n"
       "  --cut              cut a value longer than its field to the field's width\n"
       "  --any-type         take a type that is none of the catalog's (such a record is\n"
       "                     listed only under \"*\", and counted only in the total)\n"
       "  --type TYPE        the type of every row that has none\n"
       "  --skip-duplicates  leave the likely duplicates out\n"
       "Refused while FOLIAN or another program that writes has the catalog open; a dry run\n"
       "reads beside it, as check does.\n"
       "Example: folian-admin import ~/books regular books.csv\n",
       {"DIR", "CATALOG", "FILE"},
       {"--dry-run", "--keep-case", "--fold", "--cut", "--any-type", "--skip-duplicates"},
       {"--format", "--type"}},
      {"find",
       "Usage: folian-admin find DIR WORD... [--catalog regular|computer] [--json]\n"
       "Prints each record of the catalogs in DIR that holds every WORD, each inside one of\n"
       "its fields (also inside a longer word), compared without regard to case and accents:\n"
       "one line a record, the catalog, the record number, then its title, author, type and\n"
       "location, \" | \" between them. Letters a catalog cannot hold match as it stores them\n"
       "(Œ as OE). Reads the catalog as check does, beside a running FOLIAN.\n"
       "  --catalog NAME  look in one catalog only: regular or computer, in any case\n"
       "  --json          print one JSON array of objects holding every field by its name\n"
       "  --              what follows is a word even when it begins with '-'\n"
       "Exit status: 0 something found, 1 nothing found, 2 usage error or a catalog it\n"
       "cannot read.\n",
       {"DIR", "WORD..."},
       {"--json"},
       {"--catalog"}},
      {"trash",
       "Usage: folian-admin trash DIR CATALOG [--json]\n"
       "       folian-admin trash DIR CATALOG --empty [--older-than DAYS]\n"
       "Lists the trash of the catalog (regular or computer) in DIR, newest first: every\n"
       "record the delete form removed, and every record as it stood before the change form\n"
       "changed it, one line each: its number, DELETED or CHANGED, the date and time, then its\n"
       "title, author and type, \" | \" between them (UTF-8). The trash is RTRASH.DBF or\n"
       "CTRASH.DBF in DIR; an entry keeps its number until the trash is emptied.\n"
       "  --json             print one JSON array of objects: \"entry\", \"happened\", \"date\",\n"
       "                     \"time\" and the six fields by their names\n"
       "  --empty            take every entry out of the trash for good\n"
       "  --older-than DAYS  with --empty: only the entries made more than DAYS days ago\n"
       "--empty is refused while FOLIAN or another program has the catalog open.\n"
       "Example: folian-admin trash ~/books regular --empty --older-than 90\n",
       {"DIR", "CATALOG"},
       {"--json", "--empty"},
       {"--older-than"}},
      {"undelete",
       "Usage: folian-admin undelete DIR CATALOG N...\n"
       "Puts the entries numbered N (as 'folian-admin trash' lists them) back into the catalog\n"
       "(regular or computer) in DIR as records, with both its indexes, and takes them out of\n"
       "the trash: all of them in one step, or, when one cannot be, none. A CHANGED entry comes\n"
       "back as a record of its own beside the record as it is now: delete the one not wanted.\n"
       "Refused while FOLIAN or another program has the catalog open.\n"
       "Example: folian-admin undelete ~/books regular 12 14\n",
       {"DIR", "CATALOG", "N..."}},
      {"backup",
       "Usage: folian-admin backup DIR [FILE]\n"
       "Writes every file of the catalog in DIR (the seven, the trash tables, and what a\n"
       "cut-off write left beside a table) into one tar archive compressed with gzip, with a\n"
       "manifest of each file's size and SHA-256 (folian-backup.manifest). FILE defaults to\n"
       "folian-backup-YYYYMMDD-HHMMSS.tar.gz in the current folder; one that exists is\n"
       "refused. The files are read as check reads them, as one picture of the catalog\n"
       "between two writes; programs that write the catalog are refused meanwhile. The\n"
       "archive is written under FILE.partial, read back and checked against its manifest,\n"
       "and only then renamed to FILE: a backup that fails leaves no FILE. A catalog that\n"
       "check finds unsound is backed up all the same: its problems go to standard error.\n"
       "Example: folian-admin backup ~/books /media/usb/books.tar.gz\n",
       {"DIR", "[FILE]"}},
      {"restore",
       "Usage: folian-admin restore FILE DIR\n"
       "Puts the catalog of the backup FILE into DIR (created when missing). FILE is read\n"
       "whole and checked first: one that is damaged, cut off or no backup of a catalog is\n"
       "refused and DIR is not touched. The files of DIR it replaces are kept in a new backup\n"
       "beside FILE, folian-replaced-YYYYMMDD-HHMMSS.tar.gz. The files are replaced all at\n"
       "once: a restore cut off part way leaves the old catalog or the restored one, and the\n"
       "next open of the catalog finishes or takes it back. Then says, as check does, whether\n"
       "the restored catalog is sound (exit status 1 when it is not).\n"
       "Refused while FOLIAN or another program has the catalog open.\n"
       "Example: folian-admin restore folian-backup-20240501-140309.tar.gz ~/books\n",
       {"FILE", "DIR"}},
      {"where",
       "Usage: folian-admin where\n"
       "Prints the folder FOLIAN works in when it is started here without -C, then the rule\n"
       "that chose it: the setting FOLIAN_CATALOG when it is set; else the current folder\n"
       "when it holds a catalog; else $XDG_DATA_HOME/folian (~/.local/share/folian). Says\n"
       "so when that folder holds no catalog yet.\n",
       {}},
  };
  return table;
}

// Prints to standard error and hands back kUsage, so a caller can report and leave in one return
// statement. In the functions that return an optional status, having a value is what ends the run.
int usageError(const std::string& message) {
  std::fprintf(stderr, "folian-admin: %s\nTry 'folian-admin --help'.\n", message.c_str());
  return kUsage;
}

int where() {
  std::error_code error;
  // The overload with an error code reports a missing current folder, for example one that was
  // deleted meanwhile, without throwing. That matters because where runs outside the handlers of
  // runReporting.
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "folian-admin where: the current folder cannot be found: %s\n",
                 error.message().c_str());
    return kProblems;
  }
  // where takes no folder, hence the nullopt; the environment goes in as a lookup function.
  const folian::catalog::CatalogFolder folder = folian::catalog::chooseCatalogFolder(
      std::nullopt, [](const char* name) { return std::getenv(name); }, current);
  std::printf("%s\n", folder.path.c_str());
  std::printf("FOLIAN works there since %s.\n", folian::catalog::reasonFor(folder.rule).c_str());
  // A folder without a catalog is an answer and not a failure, so the status stays kOk and the
  // advice goes to standard output with the rest.
  if (!folian::catalog::holdsCatalog(folder.path)) {
    std::printf(
        "It holds no catalog yet: %s\n",
        folian::catalog::adviceFor(folian::data::DataError::Remedy::kCreateCatalog, folder.path)
            .c_str());
  }
  return kOk;
}

// Runs `command` on the folder its first operand names; export and import here, where their
// bytes come from and go, the others in the admin library.
int run(std::string_view command, const Arguments& arguments) {
  // These four leave before the folder is taken from the first operand, because for restore that
  // operand is the archive. They get the whole Arguments and return their own exit status.
  if (command == "backup") return runBackup(arguments);
  if (command == "restore") return runRestore(arguments);
  if (command == "trash") return runTrash(arguments);
  if (command == "undelete") return runUndelete(arguments);
  // The operand is there because checkOperands has already refused a command line without it, and
  // the commands that get this far all have DIR first.
  const std::string& directory = arguments.operands[0];
  if (command == "export" || command == "import") {
    // An unusable folder ends the run with status 1 before runExport or runImport starts. find
    // makes the same check but ends with 2.
    if (!folian::admin::folderUsable(command, directory, stderr)) return kProblems;
    return command == "export" ? runExport(directory, arguments) : runImport(directory, arguments);
  }
  // What is left is init, check, reindex and repair. Just init lists --sample, so readArguments
  // has refused it for the others and has() is false for them. A result of false becomes status 1,
  // which for check means that problems were found.
  const bool sound =
      folian::admin::runCommand(command, {arguments.has("--sample")}, directory, stdout, stderr);
  return sound ? kOk : kProblems;
}

// Everything written to standard output must have reached it: a full disk or a closed pipe
// makes the command fail, not report success.
int flushOutput(int status) {
  // Output may sit in the stdio buffer until the end, so a failed write can show up as late as
  // this flush. ferror covers a write that failed earlier, since the stream's error mark stays set
  // even when a later flush succeeds. On failure the status passed in is replaced: a check that
  // would have ended with 0 ends with 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "folian-admin: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return kProblems;
  }
  return status;
}

// The exit statuses of find, as grep has them.
constexpr int kFound = 0;
// Here 1 is an ordinary answer and not a problem, so trouble needs a number of its own.
constexpr int kNothingFound = 1;
// The same number as kUsage, so find can return the result of usageError as it stands.
constexpr int kFindTrouble = 2;

// folian-admin find DIR WORD... [--catalog regular|computer] [--json]; `args` follow "find".
int find(const std::vector<std::string_view>& args, const char* help) {
  // Starts with all catalogs and is cut down to one by --catalog. The pointers are kept after the
  // loop, so they rely on catalogs() handing out objects that outlast the call.
  std::vector<const folian::catalog::Catalog*> catalogs;
  for (const folian::catalog::Catalog& catalog : folian::catalog::catalogs()) {
    catalogs.push_back(&catalog);
  }
  auto output = folian::admin::FindOutput::kLines;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone - and an empty string are too short to be options and count as operands. After --
    // everything does: in find DIR -- -x the word is -x. The folder and the words go into one
    // list, so options may stand before, between or after them.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(help, stdout);
      return kOk;
    } else if (arg == "--json") {
      output = folian::admin::FindOutput::kJson;
    } else if (arg == "--catalog" || arg.starts_with("--catalog=")) {
      if (arg == "--catalog" && i + 1 == args.size()) {
        return usageError("find: --catalog needs a catalog: regular or computer");
      }
      // The prefix --catalog= is 10 characters long, so --catalog=computer leaves computer. In the
      // other form ++i steps onto the name, which the loop would otherwise read as an operand; the
      // check above makes sure that there is one.
      const std::string name(arg == "--catalog" ? args[++i] : arg.substr(10));
      try {
        // Replaces the list instead of adding to it, so when --catalog is given twice the last one
        // counts. The exception is caught here because find runs outside runReporting, which turns
        // a UsageError into a message for other commands.
        catalogs = {&catalogNamed(name)};
      } catch (const UsageError&) {
        return usageError("find: --catalog is regular or computer, not '" + name + "'");
      }
    } else {
      return usageError("find: unknown option '" + std::string(arg) + "'");
    }
  }
  if (operands.size() < 2) return usageError("find: expected a folder and the words to find");
  const std::string& directory = operands[0];
  std::string typed;
  for (std::size_t i = 1; i < operands.size(); ++i) {
    // Tells two failures apart when no bytes come back. If it is still 0, the word is not valid
    // UTF-8, which is a usage error; otherwise it holds the character that code page 437 cannot
    // take, and the search ends as nothing found.
    char32_t unfoldable = 0;
    const std::optional<std::string> bytes = folian::text::utf8ToCp437(operands[i], &unfoldable);
    if (!bytes && unfoldable == 0) {
      // operands[0] is the folder, so i is also the number of the word counted from 1.
      return usageError("find: word " + std::to_string(i) + " is not UTF-8");
    }
    if (!bytes) {
      // No catalog can hold it, so no record matches.
      std::fprintf(stderr, "folian-admin find: no catalog holds the character U+%04X\n",
                   static_cast<unsigned>(unfoldable));
      return kNothingFound;
    }
    // The blank keeps the words apart. All operands are joined before matchWords sees them, so
    // salt and road as two arguments give the same text as "salt road" in one.
    typed += *bytes + " ";
  }
  const std::vector<std::string> words = folian::text::matchWords(typed);
  // Reached when words were given but hold nothing to match, as in find DIR " ", which passes the
  // count of operands above.
  if (words.empty()) return usageError("find: no word to find, only blanks");
  // Comes after the words are checked, so a mistake in them is reported before anything is said of
  // the folder.
  if (!folian::admin::folderUsable("find", directory, stderr)) return kFindTrouble;
  std::uint64_t found = 0;
  try {
    found = folian::admin::findRecords(directory, catalogs, words, output, stdout);
  } catch (const folian::data::DataError& error) {
    // A DataError carries the remedy and the file concerned, and adviceFor turns these, with the
    // folder, into a hint. An empty hint is not printed, so no blank line follows the message.
    std::fprintf(stderr, "folian-admin find: %s\n", error.what());
    const std::string advice = folian::admin::adviceAfter(
        "find", folian::catalog::adviceFor(error.remedy(), directory, error.file()));
    if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
    // Records may already have been printed when the error came. The status is settled as 2, so
    // the result is not used; the call still pushes that output through and reports a failed
    // write.
    flushOutput(kFindTrouble);
    return kFindTrouble;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folian-admin find: %s\n", error.what());
    flushOutput(kFindTrouble);
    return kFindTrouble;
  }
  // flushOutput reports failure as kProblems, which is 1 and would read as nothing found.
  // Returning kFindTrouble instead keeps a failed write apart from an empty result.
  if (flushOutput(kOk) != kOk) return kFindTrouble;
  return found > 0 ? kFound : kNothingFound;
}

// Reads the options and operands of `command` from `args` (after the command's name) into
// `arguments`; the exit status when that ends the run (its help asked for, or a usage error).
std::optional<int> readArguments(const Command& command, const std::vector<std::string_view>& args,
                                 Arguments& arguments) {
  // Compares whole names, so a shortened option such as --form is not taken for --format.
  const auto listed = [](const std::vector<std::string_view>& options, std::string_view name) {
    return std::find(options.begin(), options.end(), name) != options.end();
  };
  // Arguments are handled from left to right, and the first one that ends the run decides: --help
  // --bad prints the help, while --bad --help is a usage error. Operands and options may be mixed.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(command.help, stdout);
      return kOk;
    }
    // A lone - has to be kept as an operand because import takes it to mean standard input.
    if (arg.size() <= 1 || arg[0] != '-') {
      arguments.operands.emplace_back(arg);
      continue;
    }
    // Without an = the search gives npos and the name is the whole argument; --format=json gives
    // --format. The first = divides, so a value may itself contain one.
    const std::string_view name = arg.substr(0, arg.find('='));
    if (listed(command.flags, arg)) {
      arguments.flags.emplace(arg);
    } else if (listed(command.valued, name)) {
      if (name.size() < arg.size()) {
        // Skips the name and its =: for --format=json that is 8 + 1 = 9 characters, which leaves
        // json. --format= is accepted here with an empty value, and an option given twice keeps
        // the last value.
        arguments.values[std::string(name)] = std::string(arg.substr(name.size() + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value whatever it looks like, even when it begins with
        // a dash. ++i keeps the loop from reading it again.
        arguments.values[std::string(name)] = std::string(args[++i]);
      } else {
        return usageError(std::string(command.name) + ": option '" + std::string(name) +
                          "' needs a value");
      }
    } else {
      return usageError(std::string(command.name) + ": unknown option '" + std::string(arg) + "'");
    }
  }
  // No status means that the run goes on. The number of operands has not been looked at yet;
  // checkOperands does that.
  return std::nullopt;
}

// The usage error when `operands` are too few or too many for `command`.
std::optional<int> checkOperands(const Command& command, const std::vector<std::string>& operands) {
  // "[FILE]" may be left out; "N..." stands for one or more.
  const std::size_t optional = static_cast<std::size_t>(
      std::count_if(command.operands.begin(), command.operands.end(),
                    [](std::string_view operand) { return operand.starts_with("["); }));
  // Just the last name is looked at, so an operand that repeats has to come last in the table. The
  // test for an empty list guards back(), which must not be called on an empty vector.
  const bool more = !command.operands.empty() && command.operands.back().ends_with("...");
  // backup has DIR and [FILE], so from 2 - 1 = 1 to 2 operands pass. undelete has three names of
  // which the last repeats, so 3 or more pass. The subtraction cannot wrap, as the optional names
  // are among those that size() counts.
  if (operands.size() >= command.operands.size() - optional &&
      (more || operands.size() <= command.operands.size())) {
    return std::nullopt;
  }
  // The commands with a single operand all take a folder, which allows a plainer message than the
  // list of names below.
  if (command.operands.size() == 1) {
    return usageError(std::string(command.name) + ": expected one folder, got " +
                      std::to_string(operands.size()));
  }
  std::string expected;
  for (std::string_view operand : command.operands) {
    // The blank goes in front of each name but the first. For import with one operand the message
    // becomes: import: expected DIR CATALOG FILE, got 1 argument.
    expected += (expected.empty() ? "" : " ") + std::string(operand);
  }
  return usageError(std::string(command.name) + ": expected " + expected + ", got " +
                    std::to_string(operands.size()) +
                    (operands.size() == 1 ? " argument" : " arguments"));
}

// Runs `command`: its output flushed, a failure said on standard error with the advice that
// mends it.
int runReporting(const Command& command, const Arguments& arguments) {
  // Handlers are tried in order, and UsageError is a std::runtime_error, so it has to stand before
  // the general handler or it would end with status 1 instead of 2. The flush follows a command
  // that returned; when one throws a DataError or another failure, the handler does the flushing.
  try {
    return flushOutput(run(command.name, arguments));
  } catch (const UsageError& error) {
    return usageError(std::string(command.name) + ": " + error.what());
  } catch (const folian::data::DataError& error) {
    std::fprintf(stderr, "folian-admin %s: %s\n", std::string(command.name).c_str(), error.what());
    // The catalog folder is the first operand, but for restore FILE DIR.
    const std::vector<std::string>& operands = arguments.operands;
    // Indexing needs no check of its own because checkOperands has run: restore has two operands,
    // and the other commands that get here have at least one.
    const std::string& folder = command.name == "restore" ? operands[1] : operands[0];
    const std::string advice = folian::admin::adviceAfter(
        command.name, folian::catalog::adviceFor(error.remedy(), folder, error.file()));
    if (!advice.empty()) std::fprintf(stderr, "%s\n", advice.c_str());
    // The failure already decides the status, so the flush is called for its effect: output
    // written before the error still goes out, and a failed write gets a message of its own.
    flushOutput(kProblems);
    return kProblems;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "folian-admin %s: %s\n", std::string(command.name).c_str(), error.what());
    flushOutput(kProblems);
    return kProblems;
  }
}

}  // namespace

// Control goes from the tool's own options to the command table, then through readArguments and
// checkOperands to runReporting; find and where leave that path early. A stage may end the run
// with its own status, and the later ones count on the earlier: run indexes operands that
// checkOperands has counted.
int main(int argc, char** argv) {
  // A reader that went away (a pipe into head) is a write that failed, said as such, whatever
  // the command.
  std::signal(SIGPIPE, SIG_IGN);
  // Leaves out argv[0], the program's name. The views point into argv, which lasts as long as main
  // runs, so the text need not be copied.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  // The tool's own help and version are recognised as the first argument alone. After a command,
  // --help is answered with that command's text.
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(kToolHelp, stdout);
    return kOk;
  }
  if (args[0] == "--version") {
    std::printf("folian-admin %s\n%s\n", folian::versionString(), folian::licenceLine());
    return kOk;
  }
  const Command* command = nullptr;
  for (const Command& c : commands()) {
    // Names are compared exactly, so Check is an unknown command although check is known.
    if (c.name == args[0]) command = &c;
  }
  if (command == nullptr) {
    if (args[0].starts_with("-"))
      return usageError("unknown option '" + std::string(args[0]) + "'");
    return usageError("unknown command '" + std::string(args[0]) + "'");
  }
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  // find gets its arguments unparsed because it accepts -- and, after it, words that begin with a
  // dash, which readArguments would refuse as unknown options. It also flushes its output and
  // settles its status itself.
  if (command->name == "find") return find(rest, command->help);

  Arguments arguments;
  // Comes before the operands are counted, so check --help prints the help although no folder is
  // given.
  if (const std::optional<int> ended = readArguments(*command, rest, arguments)) return *ended;
  // True for where alone. It is run from here because run takes the first operand as the folder,
  // and where has none.
  if (command->operands.empty()) {
    if (!arguments.operands.empty()) {
      return usageError(std::string(command->name) + ": unexpected argument '" +
                        arguments.operands[0] + "'");
    }
    return flushOutput(where());
  }
  // A wrong number of operands ends with status 2 here, before the command has started.
  if (const std::optional<int> error = checkOperands(*command, arguments.operands)) return *error;
  return runReporting(*command, arguments);
}
