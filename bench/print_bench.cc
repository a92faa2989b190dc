// The print menu's two long runs on the benchmark catalog, each beside its one-pass limit:
//   export   REPORT writing REGULAR.TXT in title order, the screen echo included; the limit
//            writes the same bytes to a file in one sequential pass (made durable the same way:
//            written under a temporary name, synced and renamed into place; neither side
//            times the removal of an old copy, which the program leaves to a thread of its own);
//   listing  the printed listing's bytes in title order, from the program's own code path into
//            memory; the limit formats the same bytes in one pass straight from the table's
//            record bytes, in the same order.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "devices/printer.h"
#include "print/listing.h"
#include "print/report.h"
#include "raw_dbf.h"
#include "ui/session.h"
#include "video/bios.h"
#include "video/clock.h"
#include "video/console.h"
#include "video/scripted_backend.h"

namespace folian::bench {

namespace {

constexpr std::size_t kChunk = 256 << 10;

// The program's screens on the scripted console, over one catalog folder, held and checked as
// the program holds a catalog from its opening on (the print menu is reached only after that).
struct Screens {
  explicit Screens(const std::filesystem::path& folder) : table(folder) {
    video::LocalTime time;
    time.date = {2026, 12, 5};
    time.hour = 10;
    backend.setTime(time);
    session.vars.DBNAM = "Regular";
    table.hold("REGULAR", {"RTYPE", "RTITLE"});
    openInTitleOrder();
    table.countAll();  // the first pass over the records, which checks them, as counting does
  }
  void openInTitleOrder() { table.open("REGULAR", {"RTITLE", "RTYPE"}); }

  video::ScriptedBackend backend;
  video::Console console{backend};
  video::VideoService video{console};
  data::Table table;
  ui::Session session{console, video, table, {}, {}};
};

// Keeps output the way a spool's buffer does, without the writes: bytes are copied into a
// buffer that starts again when full.
class MemorySink final : public devices::ByteSink {
 public:
  MemorySink() : buffer_(kChunk) {}
  void put(std::string_view bytes) override {
    total_ += bytes.size();
    if (bytes.size() > buffer_.size() - used_) used_ = 0;
    if (bytes.size() > buffer_.size()) return;
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  std::uint64_t total() const { return total_; }

 private:
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

// Every byte, for checking the engine and the limit against each other once.
class CheckingSink final : public devices::ByteSink {
 public:
  void put(std::string_view bytes) override {
    for (const char c : bytes)
      result_.checksum = result_.checksum * 131 + static_cast<unsigned char>(c);
    result_.count += bytes.size();
  }
  const ResultSink& result() const { return result_; }

 private:
  ResultSink result_;
};

ResultSink fileResult(const std::filesystem::path& path) {
  Fd fd(path, O_RDONLY);
  CheckingSink check;
  std::vector<char> buffer(kChunk);
  for (std::uint64_t offset = 0;;) {
    const std::size_t got = fd.readAt(offset, buffer.data(), buffer.size());
    if (got == 0) break;
    check.put({buffer.data(), got});
    offset += got;
  }
  return check.result();
}

void runExport(Screens& screens) {
  screens.openInTitleOrder();
  screens.session.vars.PSEL = 4;
  screens.backend.key(' ');  // the closing "Press any key to continue..."
  print::REPORT(screens.session);
}

// Both sides write a new file where none is: the old copy is removed untimed before each run,
// so that no removal (the program's runs on a thread of its own) overlaps the next run.
void removeUntimed(benchmark::State& state, const std::filesystem::path& file) {
  state.PauseTiming();
  std::filesystem::remove(file);
  state.ResumeTiming();
}

void exportEngine(benchmark::State& state, const DatasetFiles& catalog) {
  Screens screens(catalog.directory);
  const std::filesystem::path target = catalog.directory / "REGULAR.TXT";
  for (auto _ : state) {
    removeUntimed(state, target);
    runExport(screens);
  }
  reportResult(state, fileResult(target));
}

void exportLimit(benchmark::State& state, const DatasetFiles& catalog) {
  // The bytes the export writes, made once by the program itself.
  {
    Screens screens(catalog.directory);
    runExport(screens);
  }
  std::string bytes;
  {
    Fd in(catalog.directory / "REGULAR.TXT", O_RDONLY);
    bytes.resize(std::filesystem::file_size(in.path()));
    in.readAt(0, bytes.data(), bytes.size());
  }
  const std::filesystem::path target = catalog.directory / "LIMIT.TXT";
  const std::filesystem::path temporary = catalog.directory / ".LIMIT.TXT.new";
  for (auto _ : state) {
    removeUntimed(state, target);
    {
      Fd out(temporary, O_WRONLY | O_CREAT | O_TRUNC);
      for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        out.writeAt(at, bytes.data() + at, std::min(kChunk, bytes.size() - at));
      }
      out.sync();
    }
    std::filesystem::rename(temporary, target);
  }
  reportResult(state, fileResult(target));
}

void runListing(Screens& screens, devices::ByteSink& sink) {
  screens.openInTitleOrder();
  screens.session.vars.PSEL = 1;
  devices::Printer printer(sink);
  print::printListing(screens.session, printer);
}

void listingEngine(benchmark::State& state, const DatasetFiles& files) {
  Screens screens(files.directory);
  CheckingSink check;
  runListing(screens, check);
  MemorySink sink;
  for (auto _ : state) {
    runListing(screens, sink);
    benchmark::DoNotOptimize(sink.total());
  }
  reportResult(state, check.result());
}

// The listing formatted in one pass: the record bytes of the table file, in title order, put
// straight into the page layout.
class ListingFormatter {
 public:
  ListingFormatter(const RawDbfLayout& layout, std::string_view records, std::string_view date)
      : layout_(layout), records_(records), date_(date) {
    for (const char* name : {"TITLE", "AUTHOR", "TYPE", "DESC", "LOC", "COM"}) {
      fields_.push_back(&layout_.field(name));
    }
    std::string title = " FOLIAN SORTED BY TITLE";
    title.resize(41, ' ');
    titleRows_ = "\r\n" + title + "- A catalog for books and documents    " +
                 "\r\n All Titles recorded in your Regular  database\r\n";
  }

  void format(const std::vector<std::uint32_t>& order, devices::ByteSink& out) {
    int page = 1;
    header(out, page, true);
    int row = 5;
    for (const std::uint32_t record : order) {
      const char* bytes = records_.data() + std::size_t{record - 1} * layout_.recordLength + 1;
      out.put(row == 5 ? "\x1b"
                         "F\r\n"
                       : "\x1b"
                         "F\r\n\r\n");
      static constexpr std::string_view kLabels[] = {
          "      Title:    ", "     Author:    ", "       Type:    ",
          "Description:    ", "   Location:    ", "   Comments:    "};
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) out.put("\r\n");
        out.put(kLabels[i]);
        out.put({bytes + fields_[i]->offset, fields_[i]->width});
      }
      if (row > 50) {
        out.put("\r\n\r");
        header(out, ++page, false);
        row = 5;
      } else {
        row += 7;
      }
    }
    out.put("\f\r");
  }

 private:
  void header(devices::ByteSink& out, int page, bool first) {
    std::string number = std::to_string(page);
    number.insert(0, 10 - number.size(), ' ');
    out.put(first ? "\x1b"
                    "E\r "
                  : "\x1b"
                    "E\f\r ");
    out.put(date_);  // the month, the day and the year, ending in column 17
    out.put(std::string(52, ' '));
    out.put(number);
    out.put("\r");
    out.put(std::string(72, ' '));
    out.put("Page\r\n");
    out.put(std::string(80, '*'));
    out.put(titleRows_);
    out.put(std::string(80, '*'));
  }

  const RawDbfLayout& layout_;
  std::string_view records_;
  std::string date_;
  std::string titleRows_;  // rows 2 and 3 of the header, with the line ends around them
  std::vector<const RawField*> fields_;
};

void listingLimit(benchmark::State& state, const DatasetFiles& files) {
  // Untimed: the record order of the title index, and the table's records in memory.
  std::vector<std::uint32_t> order;
  {
    data::Table table(files.directory);
    table.open("REGULAR", {"RTITLE"});
    for (; !table.eof(); table.skip()) order.push_back(table.recordNumber());
  }
  Fd fd(files.table(), O_RDONLY);
  const RawDbfLayout layout = readRawDbfLayout(fd);
  std::string records(std::size_t{layout.records} * layout.recordLength, '\0');
  fd.readAt(layout.headerLength, records.data(), records.size());
  ListingFormatter formatter(layout, records, "December   5 2026");

  CheckingSink check;
  formatter.format(order, check);
  MemorySink sink;
  for (auto _ : state) {
    formatter.format(order, sink);
    benchmark::DoNotOptimize(sink.total());
  }
  reportResult(state, check.result());
}

}  // namespace

void planPrintBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    // The export writes its file beside the catalog: a copy of its own, made when first used.
    auto copy = std::make_shared<DatasetFiles>();
    const auto catalog = [&context, files, copy]() -> const DatasetFiles& {
      if (copy->directory.empty()) {
        *copy = copyCatalog(files, context.scratch("export-" + std::to_string(files.records)));
      }
      return *copy;
    };
    plan.add("export", "engine", files.records, Repeat::kWholeTable,
             [catalog](benchmark::State& state) { exportEngine(state, catalog()); });
    plan.add("export", "limit", files.records, Repeat::kWholeTable,
             [catalog](benchmark::State& state) { exportLimit(state, catalog()); });
    plan.add("listing", "engine", files.records, Repeat::kWholeTable,
             [files](benchmark::State& state) { listingEngine(state, files); });
    plan.add("listing", "limit", files.records, Repeat::kWholeTable,
             [files](benchmark::State& state) { listingLimit(state, files); });
  }
}

}  // namespace folian::bench
