/*
 * Writes one catalog's records as CSV or JSON text. exportRecords opens the table, and an index
 * when the order asks for one, and passes the records not marked deleted to a RecordWriter, which
 * gathers text in one buffer and hands it on in blocks. finish() must come last: it closes the
 * JSON array, passes on what is still in the buffer and gives the count. If reading or writing
 * throws before that, earlier blocks may already have been handed on.
 */
#include "admin/export.h"

#include <array>

#include "admin/catalog_reading.h"
#include "admin/csv.h"
#include "admin/json.h"
#include "admin/record_fields.h"
#include "data/dbf_format.h"
#include "data/env.h"
#include "data/record_cache.h"
#include "text/stored_text.h"

namespace folian::admin {

namespace {

constexpr std::size_t kFields = catalog::kRecordFields.size();
constexpr std::size_t kFlushBytes = 256 * 1024;

// The value of a field without its trailing blanks.
std::string_view trimmed(const char* record, const FieldSlot& slot) {
  return withoutTrailingBlanksOrNuls(std::string_view(record + slot.offset, slot.width));
}

// Formats the records into blocks handed to `write`.
class RecordWriter {
 public:
  // The header row or the opening bracket goes into the buffer here, so an export of no records
  // still yields it. `write` is kept by reference and must outlive the writer.
  RecordWriter(const data::DbfFile& dbf, RecordFormat format, const WriteBytes& write)
      : format_(format), write_(write), slots_(recordFieldSlots(dbf)) {
    out_.reserve(kFlushBytes + 4096);
    if (format_ == RecordFormat::kCsv) {
      for (std::size_t i = 0; i < kFields; ++i) {
        if (i > 0) out_ += ',';
        out_ += catalog::kRecordFields[i];
      }
      out_ += "\r\n";
    } else {
      out_ += '[';
    }
  }

  void add(std::uint32_t number, const char* record) {
    if (format_ == RecordFormat::kCsv) {
      addCsv(record);
    } else {
      addJson(number, record);
    }
    ++written_;
    if (out_.size() >= kFlushBytes) flush();
  }

  std::uint64_t finish() {
    // An array with no records comes out as "[]"; otherwise the closing bracket gets its own line.
    if (format_ == RecordFormat::kJson) out_ += written_ == 0 ? "]\n" : "\n]\n";
    // The block is empty when add() has just flushed the last CSV row.
    flush();
    return written_;
  }

 private:
  void flush() {
    write_(out_);
    out_.clear();
  }

  void addCsv(const char* record) {
    for (std::size_t i = 0; i < kFields; ++i) {
      if (i > 0) out_ += ',';
      const std::string_view value = trimmed(record, slots_[i]);
      // Tested on the stored bytes, so a value without comma or quote is converted straight into
      // the output. One like 5" disk goes through utf8_ and comes out as "5"" disk".
      if (value.find_first_of(",\"") == std::string_view::npos) {
        text::appendStoredUtf8(out_, value);  // no byte of a value gives CR or LF
      } else {
        utf8_.clear();
        text::appendStoredUtf8(utf8_, value);
        appendCsvField(out_, utf8_);
      }
    }
    out_ += "\r\n";
  }

  void addJson(std::uint32_t number, const char* record) {
    // add() raises written_ only after this, so the first object sees 0 and gets no comma before
    // it.
    out_ += written_ == 0 ? "\n{\"record\": " : ",\n{\"record\": ";
    out_ += std::to_string(number);
    for (std::size_t i = 0; i < kFields; ++i) {
      out_ += ", \"";
      out_ += catalog::kRecordFields[i];
      out_ += "\": ";
      utf8_.clear();
      text::appendStoredUtf8(utf8_, trimmed(record, slots_[i]));
      appendJsonString(out_, utf8_);
    }
    out_ += '}';
  }

  RecordFormat format_;
  const WriteBytes& write_;
  std::array<FieldSlot, kFields> slots_;
  std::string out_, utf8_;
  std::uint64_t written_ = 0;
};

}  // namespace

std::uint64_t exportRecords(const std::filesystem::path& directory, const catalog::Catalog& catalog,
                            RecordFormat format, ExportOrder order, const WriteBytes& write,
                            data::Env& env) {
  std::optional<std::string_view> index;
  if (order == ExportOrder::kTitle) index = catalog.titleIndex;
  if (order == ExportOrder::kType) index = catalog.typeIndex;
  const CatalogForReading opened = openCatalogForReading(env, directory, catalog, index);
  const data::DbfFile& dbf = opened.dbf;
  data::RecordCache records(dbf);
  RecordWriter writer(dbf, format, write);
  if (!opened.index) {
    records.scan([&](std::uint32_t number, const char* record) {
      if (record[0] != data::dbf::kDeleted) writer.add(number, record);
      return true;
    });
  } else {
    for (auto cursor = opened.index->first(); cursor.valid(); cursor.next()) {
      const std::uint32_t number = cursor.entry().record;
      // Record numbers start at 1, so 0 is as wrong as one past the count; the test must come
      // before the record is fetched by that number.
      if (number < 1 || number > dbf.recordCount()) {
        throw data::DataError(
            data::DataError::Kind::kCorruption, data::findFile(env, directory, *index, ".NTX"),
            "an entry points to record " + std::to_string(number) + ", beyond the table");
      }
      const char* record = records.record(number);
      if (record[0] != data::dbf::kDeleted) writer.add(number, record);
    }
  }
  return writer.finish();
}

}  // namespace folian::admin
