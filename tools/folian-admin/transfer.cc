/*
 * Runs export and import, connecting the admin functions to files and standard streams, and turns
 * names given on the command line into catalogs, formats and orders. Export pushes its bytes into
 * a callback that writes either to standard output or to a replacing file; import pulls its bytes
 * through a reader that InputFile supplies. Names and options are checked before any output is
 * started or input opened. System call failures become exceptions that carry the system's reason.
 */
#include "transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "admin/export.h"
#include "admin/import.h"
#include "catalog/catalog.h"
#include "data/ascii.h"
#include "devices/output_file.h"

const folian::catalog::Catalog& catalogNamed(const std::string& name) {
  for (const folian::catalog::Catalog& catalog : folian::catalog::catalogs()) {
    // Only the given name is upper-cased, so the match relies on the table names being in
    // capitals: "Regular" is compared as "REGULAR".
    if (folian::data::upperAscii(name) == catalog.table) return catalog;
  }
  throw UsageError("CATALOG is regular or computer, not '" + name + "'");
}

namespace {

namespace admin = folian::admin;
namespace catalog = folian::catalog;

using folian::data::upperAscii;

admin::RecordFormat formatNamed(const std::string& name) {
  if (upperAscii(name) == "CSV") return admin::RecordFormat::kCsv;
  if (upperAscii(name) == "JSON") return admin::RecordFormat::kJson;
  throw UsageError("--format is csv or json, not '" + name + "'");
}

admin::ExportOrder orderNamed(const std::string& name) {
  // No --order means record order, which has no name of its own, so the error text lists only the
  // other two.
  if (name.empty()) return admin::ExportOrder::kRecord;
  if (upperAscii(name) == "TITLE") return admin::ExportOrder::kTitle;
  if (upperAscii(name) == "TYPE") return admin::ExportOrder::kType;
  throw UsageError("--order is title or type, not '" + name + "'");
}

// Writes all of `bytes` to standard output; throws saying why it cannot.
void writeToStandardOutput(std::string_view bytes) {
  // write may take fewer bytes than offered, as pipes often do. If 4096 of 10000 are taken, the
  // view shrinks to the remaining 5904 and the loop goes on.
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are offered
      // again.
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot write to standard output: ") +
                               std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Reads the file `name` ("-": standard input) a block at a time.
class InputFile {
 public:
  explicit InputFile(const std::string& name)
      : shown_(name == "-" ? "standard input" : name),
        fd_(name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    // shown_ is declared before fd_ and so is already set for this message. When this throws, the
    // destructor does not run, and there is no descriptor to close.
    if (fd_ < 0) throw std::runtime_error(shown_ + ": cannot be read: " + std::strerror(errno));
  }
  ~InputFile() {
    // Standard input belongs to the whole process and is left open.
    if (fd_ != STDIN_FILENO) ::close(fd_);
  }
  // A copy would hold the same descriptor, and it would then be closed twice.
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The returned function keeps a pointer to this object, so the InputFile must outlive it. It
  // returns the count of bytes read, which may be less than `size`, and 0 at the end of the input.
  admin::ReadBytes reader() {
    return [this](char* buffer, std::size_t size) {
      for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
          throw std::runtime_error(shown_ + ": cannot be read: " + std::strerror(errno));
        }
      }
    };
  }
  const std::string& shown() const { return shown_; }

 private:
  std::string shown_;
  int fd_;
};

}  // namespace

int runExport(const std::string& directory, const Arguments& arguments) {
  const catalog::Catalog& catalog = catalogNamed(arguments.operands[1]);
  const admin::RecordFormat format = formatNamed(arguments.value("--format", "csv"));
  const admin::ExportOrder order = orderNamed(arguments.value("--order"));
  const std::string output = arguments.value("--output");
  if (output.empty()) {
    // No count is printed in this case, as it would land among the records on standard output.
    admin::exportRecords(directory, catalog, format, order, writeToStandardOutput);
    return 0;
  }
  // Asked before the output is opened, so that the answer is about the user's earlier file and not
  // one made here.
  const bool existed = std::filesystem::exists(output);
  try {
    folian::devices::ReplacingFile file(output);
    const std::uint64_t written = admin::exportRecords(
        directory, catalog, format, order, [&](std::string_view bytes) { file.put(bytes); });
    // Reached only once every record has been put; an exception from the export skips it.
    file.commit();
    std::printf("%s: %llu %s of the %s catalog\n", output.c_str(),
                static_cast<unsigned long long>(written), written == 1 ? "record" : "records",
                std::string(catalog.dbnam).c_str());
  } catch (const folian::devices::OutputError& error) {
    // Only output errors are reworded, to tell the user that the earlier file is still there;
    // others pass through unchanged.
    throw std::runtime_error(std::string(error.what()) +
                             (existed ? " (" + output + " is kept as it was)" : ""));
  }
  return 0;
}

int runImport(const std::string& directory, const Arguments& arguments) {
  const catalog::Catalog& catalog = catalogNamed(arguments.operands[1]);
  const std::string& file = arguments.operands[2];
  admin::ImportOptions options;
  const std::string extension = upperAscii(std::filesystem::path(file).extension().string());
  // --format wins over the extension. "List.Json" gives ".JSON" and so json; anything else,
  // standard input's "-" included, falls back to csv.
  options.format = formatNamed(arguments.value("--format", extension == ".JSON" ? "json" : "csv"));
  options.dryRun = arguments.has("--dry-run");
  // Filled by position, so the order here must follow the order of the members.
  options.values = {arguments.has("--keep-case"), arguments.has("--fold"), arguments.has("--cut")};
  options.anyType = arguments.has("--any-type");
  options.skipDuplicates = arguments.has("--skip-duplicates");
  options.typeForBlank = arguments.value("--type");
  // Asks whether --type was given at all, so that an explicitly empty value is checked too. The
  // value is first converted as a stored one, with the same options as the import, and then looked
  // up among the catalog's types; --any-type skips both steps.
  if (arguments.values.contains("--type") && !options.anyType) {
    std::string stored;
    if (admin::storedValue(options.typeForBlank, 255, options.values, stored) ||
        admin::matchingType(catalog, stored) == nullptr) {
      throw UsageError("--type '" + options.typeForBlank + "' is none of the types of the " +
                       std::string(catalog.dbnam) + " catalog: " + admin::typeList(catalog));
    }
  }
  InputFile input(file);
  const admin::ImportOutcome outcome =
      admin::importRecords(directory, catalog, input.shown(), input.reader(), options,
                           [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  // Standard output is buffered when it goes to a file or pipe; flushing puts the lines printed
  // during the import ahead of the refusals when both streams end up in one place.
  std::fflush(stdout);
  for (const std::string& refusal : outcome.refusals) std::fprintf(stderr, "%s\n", refusal.c_str());
  // The list may hold fewer refusals than were counted: with 120 refused and 100 listed, the line
  // says 20 more.
  if (outcome.refused > outcome.refusals.size()) {
    std::fprintf(stderr, "%s: %zu more refusals\n", input.shown().c_str(),
                 outcome.refused - outcome.refusals.size());
  }
  // The summary follows the status: standard output with 0, standard error with 1.
  std::fprintf(outcome.ok() ? stdout : stderr, "%s\n", outcome.summary.c_str());
  return outcome.ok() ? 0 : 1;
}
