// folian-admin's export and import on the benchmark catalog, each beside its one-pass limit and
// the sqlite3 command line:
//   export_csv    the catalog to a CSV file, made durable and renamed into place as
//                 'folian-admin export --output' does it; the limit formats the same bytes from
//                 the mapped table into a file in one pass (the same sync and rename); SQLite is
//                 'sqlite3 -csv' selecting the same rows from its table into a file, synced;
//   import_csv    that CSV into an empty catalog, both indexes built; the limit parses it,
//                 appends the table's bytes and builds both indexes bottom-up, one pass each, with
//                 the same syncs; SQLite is 'sqlite3 .import' into a table with the same two
//                 indexes;
//   import_small  1,000 rows into the catalog of this size, beside 1,000 single appends of the
//                 same records through the Table (each journalled), then a sync.
#include "transfer_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "admin/export.h"
#include "admin/import.h"
#include "admin/maintenance.h"
#include "bench_context.h"
#include "catalog/catalog.h"
#include "data/ntx.h"
#include "data/table.h"
#include "data/table_pack.h"
#include "devices/output_file.h"
#include "raw_dbf.h"
#include "text/cp437.h"
#include "text/letter_case.h"
#include "text/stored_text.h"

namespace folian::bench {

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint64_t kSmallImport = 1'000;

// The checksum of a file's bytes, for telling that two sides wrote the same.
ResultSink fileResult(const std::filesystem::path& path) {
  ResultSink sink;
  Fd fd(path, O_RDONLY);
  std::vector<char> buffer(kChunk);
  std::uint64_t lines = 0;
  for (std::uint64_t offset = 0;;) {
    const std::size_t got = fd.readAt(offset, buffer.data(), buffer.size());
    if (got == 0) break;
    sink.add({buffer.data(), got});
    for (std::size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
    offset += got;
  }
  sink.count = lines;
  return sink;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

void exportEngine(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path target = context.scratch("export-engine") / "regular.csv";
  for (auto _ : state) {
    devices::ReplacingFile out(target);
    admin::exportRecords(files.directory, catalog::regularCatalog(), admin::RecordFormat::kCsv,
                         admin::ExportOrder::kRecord,
                         [&](std::string_view bytes) { out.put(bytes); });
    out.commit();
  }
  reportResult(state, fileResult(target));
}

// The export's bytes formatted in one pass from the mapped table: each field's bytes through a
// table of their UTF-8, quoted where a comma or a double quote is in it.
void exportLimit(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path folder = context.scratch("export-limit");
  const std::filesystem::path target = folder / "regular.csv";
  const std::filesystem::path temporary = folder / ".regular.csv.new";
  std::array<std::string_view, 256> utf8;
  for (int byte = 0; byte < 256; ++byte) {
    utf8[static_cast<std::size_t>(byte)] = text::storedByteUtf8(static_cast<std::uint8_t>(byte));
  }
  for (auto _ : state) {
    Fd in(files.table(), O_RDONLY);
    const RawDbfLayout layout = readRawDbfLayout(in);
    const std::uint64_t bytes = std::uint64_t{layout.recordLength} * layout.records;
    std::string records(bytes, '\0');
    in.readAt(layout.headerLength, records.data(), records.size());
    std::array<const RawField*, 6> fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
      fields[i] = &layout.field(catalog::kRecordFields[i]);
    Fd out(temporary, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buffer(kChunk + 4096);
    char* at = buffer.data();
    std::uint64_t written = 0;
    const auto put = [&](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      at += text.size();
    };
    put("TITLE,AUTHOR,TYPE,DESC,LOC,COM\r\n");
    for (std::uint32_t r = 0; r < layout.records; ++r) {
      const char* record = records.data() + std::size_t{r} * layout.recordLength;
      if (record[0] == '*') continue;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) *at++ = ',';
        const char* value = record + 1 + fields[i]->offset;
        std::size_t size = fields[i]->width;
        while (size > 0 && (value[size - 1] == ' ' || value[size - 1] == '\0')) --size;
        const bool quote = std::memchr(value, ',', size) || std::memchr(value, '"', size);
        if (quote) *at++ = '"';
        for (std::size_t c = 0; c < size; ++c) {
          const auto byte = static_cast<unsigned char>(value[c]);
          if (byte >= 0x20 && byte < 0x7F) {
            *at++ = value[c];
            if (quote && byte == '"') *at++ = '"';
          } else {
            put(utf8[byte]);
          }
        }
        if (quote) *at++ = '"';
      }
      put("\r\n");
      if (at - buffer.data() >= static_cast<std::ptrdiff_t>(kChunk)) {
        out.writeAt(written, buffer.data(), static_cast<std::size_t>(at - buffer.data()));
        written += static_cast<std::uint64_t>(at - buffer.data());
        at = buffer.data();
      }
    }
    out.writeAt(written, buffer.data(), static_cast<std::size_t>(at - buffer.data()));
    out.sync();
    std::filesystem::rename(temporary, target);
  }
  reportResult(state, fileResult(target));
}

void exportSqlite(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path target = context.scratch("export-sqlite") / "regular.csv";
  const std::string command = "sqlite3 -csv -header " + quoted(files.sqlite()) +
                              " 'SELECT title, author, type, description AS desc, loc, com FROM "
                              "regular ORDER BY rowid' > " +
                              quoted(target) + " && sync " + quoted(target);
  for (auto _ : state) run(command);
  // Its bytes are its own (every text in quotes, LF line ends): only its lines are compared.
  state.counters["items"] = static_cast<double>(fileResult(target).count);
}

// An empty catalog folder for one import, made untimed.
std::filesystem::path freshCatalog(benchmark::State& state, const BenchContext& context,
                                   std::string_view name) {
  state.PauseTiming();
  const std::filesystem::path folder = context.scratch(name);
  admin::initCatalogs(folder, false);
  state.ResumeTiming();
  return folder;
}

ResultSink tableResult(const std::filesystem::path& table) {
  Fd fd(table, O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  std::string records(std::size_t{layout.recordLength} * layout.records, '\0');
  fd.readAt(layout.headerLength, records.data(), records.size());
  ResultSink sink;
  for (std::size_t at = 0; at < records.size(); at += layout.recordLength) {
    sink.add(std::string_view(records).substr(at, layout.recordLength));
  }
  return sink;
}

void importEngine(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path csv = ensureCsv(files);
  std::filesystem::path folder;
  for (auto _ : state) {
    folder = freshCatalog(state, context, "import-engine");
    importCsv(folder, csv);
  }
  reportResult(state, tableResult(folder / "REGULAR.DBF"));
}

// The import's work in one pass, for a CSV known to be well formed: each row parsed, its UTF-8
// made code page 437 through a table of the first 64K code points and upper-cased, its record
// appended to the new table through a large buffer; then each index built bottom-up from the
// table (one pass each); the table and both indexes synced, as the import syncs them.
void importLimit(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path csv = ensureCsv(files);
  std::vector<std::uint8_t> cp437(0x10000, 0);  // 0: none
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (const auto byte = text::unicodeToCp437(c)) cp437[c] = text::upperCp437(*byte);
  }
  const auto layout = catalog::recordLayout(catalog::regularCatalog());
  std::array<std::size_t, 6> offsets{}, widths{};
  for (std::size_t i = 0, at = 1; i < layout.size();
       at += static_cast<std::size_t>(layout[i].width), ++i) {
    offsets[i] = at;
    widths[i] = static_cast<std::size_t>(layout[i].width);
  }
  const std::size_t length = offsets[5] + widths[5];
  std::filesystem::path folder;
  for (auto _ : state) {
    folder = freshCatalog(state, context, "import-limit");
    const std::filesystem::path table = folder / "REGULAR.DBF";
    std::string header;
    {
      Fd old(table, O_RDONLY);
      header.resize(readRawDbfLayout(old).headerLength);
      old.readAt(0, header.data(), header.size());
    }
    Fd in(csv, O_RDONLY);
    Fd out(table, O_WRONLY | O_TRUNC);
    std::vector<char> input(kChunk);
    std::string records;
    records.reserve(kChunk + length);
    std::string record(length, ' ');
    std::uint64_t at = header.size(), offset = 0;
    std::uint32_t count = 0;
    std::size_t field = 0, used = 0;
    bool quoted = false, header_row = true, quoteSeen = false;
    const auto endRecord = [&] {
      if (!header_row) {
        records += record;
        ++count;
        if (records.size() >= kChunk) {
          out.writeAt(at, records.data(), records.size());
          at += records.size();
          records.clear();
        }
      }
      header_row = false;
      record.assign(length, ' ');
      field = 0;
      used = 0;
    };
    for (;;) {
      const std::size_t got = in.readAt(offset, input.data(), input.size());
      if (got == 0) break;
      offset += got;
      for (std::size_t i = 0; i < got; ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (quoteSeen) {
          quoteSeen = false;
          if (c == '"') {
            if (used < widths[field]) record[offsets[field] + used++] = '"';
            continue;
          }
          quoted = false;
        }
        if (quoted) {
          if (c == '"') {
            quoteSeen = true;
            continue;
          }
        } else if (c == '"') {
          quoted = true;
          continue;
        } else if (c == ',') {
          ++field;
          used = 0;
          continue;
        } else if (c == '\r') {
          continue;
        } else if (c == '\n') {
          endRecord();
          continue;
        }
        std::uint8_t byte = 0;
        if (c < 0x80) {
          byte = text::upperCp437(c);
        } else if ((c & 0xE0) == 0xC0) {
          byte = cp437[(c & 0x1Fu) << 6 | (static_cast<unsigned char>(input[i + 1]) & 0x3Fu)];
          ++i;
        } else {
          byte = cp437[(c & 0x0Fu) << 12 | (static_cast<unsigned char>(input[i + 1]) & 0x3Fu) << 6 |
                       (static_cast<unsigned char>(input[i + 2]) & 0x3Fu)];
          i += 2;
        }
        if (used < widths[field]) record[offsets[field] + used++] = static_cast<char>(byte);
      }
    }
    records += '\x1A';
    out.writeAt(at, records.data(), records.size());
    std::memcpy(header.data() + 4, &count, 4);
    out.writeAt(0, header.data(), header.size());
    out.sync();
    data::DbfFile dbf =
        data::DbfFile::open(data::posixEnv().openFile(table, data::OpenMode::kRead, false));
    for (const auto& [index, name] :
         {std::pair{"RTYPE.NTX", catalog::kType}, {"RTITLE.NTX", catalog::kTitle}}) {
      std::unique_ptr<data::File> file =
          data::posixEnv().openFile(folder / index, data::OpenMode::kReadWrite, false);
      file->truncate(0);
      data::buildIndexFile(*file, dbf, *dbf.findField(name));
      file->sync();
    }
  }
  reportResult(state, tableResult(folder / "REGULAR.DBF"));
}

void importSqlite(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path csv = ensureCsv(files);
  const std::filesystem::path folder = context.scratch("import-sqlite");
  const std::filesystem::path db = folder / "regular.sqlite";
  const std::string command =
      "sqlite3 " + quoted(db) +
      " 'PRAGMA journal_mode=WAL' 'CREATE TABLE regular(title TEXT, author TEXT, type TEXT, "
      "desc TEXT, loc TEXT, com TEXT)' 'CREATE INDEX regular_type ON regular(type)' "
      "'CREATE INDEX regular_title ON regular(title)' '.import --csv --skip 1 " +
      csv.string() + " regular' >/dev/null";
  std::uint64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    state.ResumeTiming();
    run(command);
  }
  {
    FILE* count =
        ::popen(("sqlite3 " + quoted(db) + " 'SELECT count(*) FROM regular'").c_str(), "r");
    char line[64] = {};
    if (std::fgets(line, sizeof line, count) != nullptr) rows = std::stoull(line);
    ::pclose(count);
  }
  state.counters["items"] = static_cast<double>(rows);
}

// The first kSmallImport rows of the CSV, as a CSV of their own.
std::filesystem::path smallCsv(const DatasetFiles& files) {
  const std::filesystem::path path = files.directory / "small.csv";
  if (std::filesystem::exists(path)) return path;
  std::ifstream in(ensureCsv(files), std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (std::uint64_t n = 0; n <= kSmallImport && std::getline(in, line); ++n) out << line << '\n';
  return path;
}

void importSmallEngine(benchmark::State& state, const BenchContext& context,
                       const DatasetFiles& files) {
  const std::filesystem::path csv = smallCsv(files);
  const std::filesystem::path folder = context.scratch("import-small-engine");
  std::uint64_t added = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copyCatalog(files, folder);
    state.ResumeTiming();
    added = importCsv(folder, csv);
  }
  ResultSink sink;
  sink.count = added;
  reportResult(state, sink);
}

void importSmallAppends(benchmark::State& state, const BenchContext& context,
                        const DatasetFiles& files) {
  // The same records, read untimed from the small import done once.
  const std::filesystem::path made = context.scratch("import-small-made");
  importCsv(made, smallCsv(files));
  std::vector<std::array<std::string, 6>> records;
  {
    data::Table table(made);
    table.open("REGULAR");
    for (; !table.eof(); table.skip()) {
      std::array<std::string, 6>& fields = records.emplace_back();
      for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = table.field(catalog::kRecordFields[i]);
    }
  }
  const std::filesystem::path folder = context.scratch("import-small-appends");
  for (auto _ : state) {
    state.PauseTiming();
    copyCatalog(files, folder);
    state.ResumeTiming();
    data::Table table(folder);
    table.open("REGULAR", {"RTYPE", "RTITLE"});
    for (const std::array<std::string, 6>& fields : records) {
      std::vector<data::Table::FieldValue> values;
      for (std::size_t i = 0; i < fields.size(); ++i)
        values.push_back({catalog::kRecordFields[i], fields[i]});
      table.appendRecord(values);
    }
    table.sync();
  }
  ResultSink sink;
  sink.count = records.size();
  reportResult(state, sink);
}

}  // namespace

void planTransferBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const auto add = [&](std::string_view operation, std::string_view implementation,
                         void (*bench)(benchmark::State&, const BenchContext&,
                                       const DatasetFiles&)) {
      plan.add(operation, implementation, files.records, Repeat::kWholeTable,
               [&context, files, bench](benchmark::State& state) { bench(state, context, files); });
    };
    add("export_csv", "engine", exportEngine);
    add("export_csv", "limit", exportLimit);
    add("export_csv", "sqlite", exportSqlite);
    add("import_csv", "engine", importEngine);
    add("import_csv", "limit", importLimit);
    add("import_csv", "sqlite", importSqlite);
    add("import_small", "engine", importSmallEngine);
    add("import_small", "appends", importSmallAppends);
  }
}

}  // namespace folian::bench
