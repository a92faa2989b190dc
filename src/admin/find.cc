// folian-admin find: every table read once, in place where it can be mapped, and the records
// holding every word printed in UTF-8.
#include "admin/find.h"

#include "admin/catalog_reading.h"
#include "catalog/record_find.h"
#include "data/record_cache.h"
#include "data/record_pass.h"
#include "text/blanks.h"
#include "text/utf8.h"

namespace folian::admin {
namespace {

namespace fs = std::filesystem;

// The fields a line shows, in its order.
constexpr std::string_view kLineFields[] = {catalog::kTitle, catalog::kAuthor, catalog::kType,
                                            catalog::kLoc};

// Writes what a find prints, in pieces of a good size; remembers a failed write and writes
// nothing after it.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& text() { return text_; }
  bool failed() const { return failed_; }
  // Writes what is gathered once there is enough of it.
  void maybeFlush() {
    if (text_.size() >= kPiece) flush();
  }
  void flush() {
    if (!failed_ && !text_.empty()) {
      failed_ = std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size();
    }
    text_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  std::FILE* out_;
  std::string text_;
  bool failed_ = false;
};

// A field's value as printed: without its trailing blanks, in UTF-8.
std::string shown(const data::DbfFile& dbf, const char* record, std::string_view name) {
  const data::DbfField& field = *dbf.findField(name);
  return text::cp437ToUtf8(text::withoutTrailingBlanks(
      std::string_view(record + field.offset, static_cast<std::size_t>(field.length))));
}

// `value` as a JSON string. Every byte of a field is a glyph (UTF-8 from cp437ToUtf8, never a
// control character), so only the quote and the backslash need escaping.
void appendJsonString(std::string_view value, std::string& out) {
  out += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

void printLine(const data::DbfFile& dbf, const std::string& catalogName, std::uint32_t number,
               const char* record, std::string& out) {
  out += catalogName + " | " + std::to_string(number);
  for (const std::string_view name : kLineFields) out += " | " + shown(dbf, record, name);
  out += '\n';
}

void printObject(const data::DbfFile& dbf, const std::string& catalogName, std::uint32_t number,
                 const char* record, std::string& out) {
  out += "{\"catalog\": ";
  appendJsonString(catalogName, out);
  out += ", \"record\": " + std::to_string(number);
  for (const std::string_view name : catalog::kRecordFields) {
    out += ", ";
    appendJsonString(name, out);
    out += ": ";
    appendJsonString(shown(dbf, record, name), out);
  }
  out += '}';
}

// The live records of one catalog's table holding every word, printed; how many.
std::uint64_t findInTable(data::Env& env, const fs::path& directory,
                          const catalog::Catalog& catalog, const std::vector<std::string>& words,
                          FindOutput format, std::uint64_t printedBefore, Output& out) {
  const CatalogForReading opened = openCatalogForReading(env, directory, catalog, std::nullopt);
  const data::DbfFile& dbf = opened.dbf;
  const text::WordSearch search = catalog::recordSearch(dbf, words);
  const data::RecordCache records(dbf);
  catalog::FoundRecords found;
  records.scanRuns([&](std::uint32_t first, std::uint32_t count, const char* bytes) {
    if (const std::uint32_t bad = found.take(search, first, count, bytes, env); bad != 0) {
      data::throwBadFlag(dbf, bad, bytes[std::size_t{bad - first} * dbf.recordLength()]);
    }
  });
  const std::string name = commandLineName(catalog);
  std::uint64_t printed = 0;
  for (const std::uint32_t number : found.records()) {
    if (out.failed()) break;
    const char* record = records.record(number);
    if (format == FindOutput::kLines) {
      printLine(dbf, name, number, record, out.text());
    } else {
      out.text() += printedBefore + printed == 0 ? "[\n" : ",\n";
      printObject(dbf, name, number, record, out.text());
    }
    ++printed;
    out.maybeFlush();
  }
  return printed;
}

}  // namespace

std::string commandLineName(const catalog::Catalog& catalog) {
  std::string name(catalog.dbnam);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return name;
}

std::uint64_t findRecords(const fs::path& directory,
                          const std::vector<const catalog::Catalog*>& catalogs,
                          const std::vector<std::string>& words, FindOutput output, std::FILE* out,
                          data::Env& env) {
  Output printer(out);
  std::uint64_t printed = 0;
  for (const catalog::Catalog* catalog : catalogs) {
    printed += findInTable(env, directory, *catalog, words, output, printed, printer);
    if (printer.failed()) return printed;
  }
  if (output == FindOutput::kJson) printer.text() += printed == 0 ? "[]\n" : "\n]\n";
  return printed;
}

}  // namespace folian::admin
