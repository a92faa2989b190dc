/*
 * Runs the backup, restore, trash and undelete commands: checks the operands and options, hands
 * the work to the admin functions and prints what they return. Three of the four first ask whether
 * the folder is usable and end with status 1 if it is not; restore goes straight to its work. A
 * bad value is thrown as UsageError before the admin call that would act on it. Results go to
 * standard output, while side remarks such as the problems found during a backup go to standard
 * error.
 */
#include "safekeeping.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "admin/backup.h"
#include "admin/check.h"
#include "admin/commands.h"
#include "admin/restore.h"
#include "admin/trash.h"
#include "catalog/catalog.h"
#include "transfer.h"

namespace {

namespace admin = folian::admin;
namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kProblems = 1;

// The moment a command runs, by the local clock.
struct Now {
  std::int64_t seconds = 0;  // since 1970
  std::string stamp;         // "YYYYMMDD-HHMMSS"
  folian::data::Date date;
};

// Reads the clock once and derives all three forms from that reading, so they cannot disagree when
// a second or midnight passes in between.
Now now() {
  Now now;
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  now.seconds = seconds;
  now.stamp = stamp;
  // tm counts years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2, 5 and becomes
  // 2024, 3, 5.
  now.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  return now;
}

std::uint64_t totalSize(const admin::Manifest& manifest) {
  std::uint64_t total = 0;
  for (const admin::ArchivedFile& file : manifest) total += file.size;
  return total;
}

// check's problems and the advice for them, on `out`.
void printProblems(std::FILE* out, const std::vector<admin::Problem>& problems,
                   const std::string& directory) {
  for (const std::string& line : admin::problemLines(problems)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  for (const std::string& line : admin::adviceLines(problems, directory)) {
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Takes a whole decimal number from 0 up that fits an int; `what` names the option in the error.
int positiveNumber(const std::string& text, const std::string& what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "30d" yields 30 with `end` on the
  // "d"; comparing `end` with the end of the text refuses it. A number too big for int comes back
  // as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    throw UsageError(what + " is a number of days, not '" + text + "'");
  }
  return value;
}

}  // namespace

int runBackup(const Arguments& arguments) {
  const std::string& directory = arguments.operands[0];
  if (!admin::folderUsable("backup", directory, stderr)) return kProblems;
  const Now when = now();
  const fs::path archive = arguments.operands.size() > 1
                               ? fs::path(arguments.operands[1])
                               : fs::path(admin::backupFileName(when.stamp));
  const admin::BackupOutcome outcome = admin::backupCatalog(directory, archive, when.seconds);
  // The cast makes the argument match %llu on platforms where uint64_t is not unsigned long long.
  std::printf("backed up the catalog in %s to %s: %zu files, %llu bytes\n", directory.c_str(),
              archive.c_str(), outcome.manifest.size(),
              static_cast<unsigned long long>(totalSize(outcome.manifest)));
  if (!outcome.problems.empty()) {
    std::fprintf(stderr,
                 "folian-admin backup: check finds these problems in the catalog, and "
                 "the backup holds them as they are:\n");
    printProblems(stderr, outcome.problems, directory);
  }
  // Problems in the catalog do not change the status, since the archive was written all the same;
  // restore, by contrast, returns kProblems for them.
  return kOk;
}

int runRestore(const Arguments& arguments) {
  const std::string& file = arguments.operands[0];
  const std::string& directory = arguments.operands[1];
  const Now when = now();
  const admin::RestoreOutcome outcome =
      admin::restoreCatalog(file, directory, {when.seconds, when.stamp});
  std::printf("restored the catalog in %s from %s: %zu files\n", directory.c_str(), file.c_str(),
              outcome.manifest.size());
  if (!outcome.replacedArchive.empty()) {
    std::printf("the files it replaced are kept in %s\n", outcome.replacedArchive.c_str());
  }
  printProblems(stdout, outcome.problems, directory);
  if (outcome.problems.empty()) {
    std::printf("%s: all tables and indexes are sound\n", directory.c_str());
  }
  // A status of 1 here still means the files were restored, but that the check of them found
  // something; a restore that throws never gets this far.
  return outcome.problems.empty() ? kOk : kProblems;
}

int runTrash(const Arguments& arguments) {
  const std::string& directory = arguments.operands[0];
  if (!admin::folderUsable("trash", directory, stderr)) return kProblems;
  const folian::catalog::Catalog& catalog = catalogNamed(arguments.operands[1]);
  if (arguments.has("--empty")) {
    // Stays without a value when no age is given, which is distinct from an age of 0 days.
    std::optional<int> days;
    if (const std::string older = arguments.value("--older-than"); !older.empty()) {
      days = positiveNumber(older, "--older-than");
    }
    const std::size_t taken = admin::emptyTrash(directory, catalog, days, now().date);
    std::printf("took %zu %s out of the trash of the %s catalog\n", taken,
                taken == 1 ? "entry" : "entries", std::string(catalog.dbnam).c_str());
    return kOk;
  }
  // Without --empty the command only lists, so an age is refused rather than silently ignored.
  if (!arguments.value("--older-than").empty()) {
    throw UsageError("--older-than goes with --empty");
  }
  const std::vector<admin::TrashEntry> entries = admin::readTrash(directory, catalog);
  admin::printTrash(
      entries, arguments.has("--json") ? admin::TrashOutput::kJson : admin::TrashOutput::kLines,
      stdout);
  // The remark goes to standard error to keep the listing on standard output free of it, and is
  // left out for JSON.
  if (entries.empty() && !arguments.has("--json")) {
    std::fprintf(stderr, "the trash of the %s catalog is empty\n",
                 std::string(catalog.dbnam).c_str());
  }
  return kOk;
}

int runUndelete(const Arguments& arguments) {
  const std::string& directory = arguments.operands[0];
  if (!admin::folderUsable("undelete", directory, stderr)) return kProblems;
  const folian::catalog::Catalog& catalog = catalogNamed(arguments.operands[1]);
  std::vector<std::uint32_t> numbers;
  // Operands 0 and 1 are the folder and the catalog. Every number is parsed before undeleteEntries
  // is called, so one bad number in "3 x 5" stops the command before entry 3 is put back.
  for (std::size_t i = 2; i < arguments.operands.size(); ++i) {
    const std::string& text = arguments.operands[i];
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // For an unsigned type from_chars takes no minus sign, so "-1" is an error, as is an empty
    // text; 0 parses and has to be refused separately.
    if (error != std::errc() || end != text.data() + text.size() || number == 0) {
      throw UsageError("N is the number of an entry of the trash, not '" + text + "'");
    }
    numbers.push_back(number);
  }
  const std::vector<std::string> titles = admin::undeleteEntries(directory, catalog, numbers);
  for (const std::string& title : titles) {
    std::printf("put back into the %s catalog: %s\n", std::string(catalog.dbnam).c_str(),
                title.c_str());
  }
  return kOk;
}
