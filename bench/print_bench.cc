// The print menu's two long runs on the benchmark catalog, each beside its limit:
//   export   REPORT writing REGULAR.TXT in title order, the screen echo included; the limit
//            walks the title index, formats the records' lines and writes them the way the
//            program does (a buffer of the same size, handed to the disk as it goes, synced
//            and renamed into place; neither side times the removal of an old copy, which the
//            program leaves to a thread of its own);
//   listing  the printed listing's bytes in title order, from the program's own code path into
//            memory; the limit walks the title index and formats the same bytes straight from
//            the records into the same memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "data/table.h"
#include "devices/printer.h"
#include "held_catalog.h"
#include "print/listing.h"
#include "print/report.h"
#include "raw_dbf.h"
#include "text_formats.h"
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
    openAfterRelease(folder, [&] { table.hold("REGULAR", {"RTYPE", "RTITLE"}); });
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

// Every byte, for checking the engine's output against the answer.
class CheckingSink final : public devices::ByteSink {
 public:
  void put(std::string_view bytes) override { sum_.put(bytes); }
  const ResultSink& result() const { return sum_.result(); }

 private:
  ByteChecksum sum_;
};

ResultSink fileResult(const std::filesystem::path& path) {
  Fd fd(path, O_RDONLY);
  ByteChecksum check;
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

void exportEngine(benchmark::State& state, const DatasetFiles& catalog, const ResultSink& answer) {
  Screens screens(catalog.directory);
  const std::filesystem::path target = catalog.directory / "REGULAR.TXT";
  for (auto _ : state) {
    removeUntimed(state, target);
    runExport(screens);
  }
  checkResult(state, fileResult(target), answer);
  std::filesystem::remove(target);
}

// A text file written as the program writes one: through a buffer of the same size, handed to
// the disk every few megabytes as it goes, synced when complete and renamed into place.
class DurableTextFile {
 public:
  DurableTextFile(std::filesystem::path target, std::vector<char>& buffer)
      : target_(std::move(target)),
        temporary_(target_.parent_path() / ("." + target_.filename().string() + ".new")),
        out_(temporary_, O_WRONLY | O_CREAT | O_TRUNC),
        buffer_(buffer) {}

  void put(std::string_view bytes) {
    if (bytes.size() > buffer_.size() - used_) flush();
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void commit() {
    flush();
    out_.sync();
    std::filesystem::rename(temporary_, target_);
  }

 private:
  static constexpr std::uint64_t kWriteBack = 8 << 20;

  void flush() {
    out_.writeAt(written_, buffer_.data(), used_);
    written_ += used_;
    used_ = 0;
    if (written_ - writtenBack_ >= kWriteBack) {
      ::sync_file_range(out_.get(), static_cast<off_t>(writtenBack_),
                        static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
      writtenBack_ = written_;
    }
  }

  std::filesystem::path target_, temporary_;
  Fd out_;
  std::vector<char>& buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0, writtenBack_ = 0;
};

// The export from the catalog held as the engine holds it: the title index walked in memory,
// each record fetched ahead of its turn, its lines formatted into the file's buffer.
void exportLimit(benchmark::State& state, const DatasetFiles& catalog, const ResultSink& answer) {
  const HeldCatalog held(catalog);
  const std::filesystem::path target = catalog.directory / "LIMIT.TXT";
  std::vector<char> buffer(kChunk);
  for (auto _ : state) {
    removeUntimed(state, target);
    DurableTextFile file(target, buffer);
    ExportWriter<DurableTextFile> writer(held.layout(), file);
    walkFetching(
        held, NtxWalk(held.titleIndex()), 0, held.layout().recordLength,
        [](std::string_view) { return true; },
        [&](std::uint32_t record) { writer.add(held.record(record)); });
    writer.finish();
    file.commit();
  }
  checkResult(state, fileResult(target), answer);
  std::filesystem::remove(target);
}

void runListing(Screens& screens, devices::ByteSink& sink) {
  screens.openInTitleOrder();
  screens.session.vars.PSEL = 1;
  devices::Printer printer(sink);
  print::printListing(screens.session, printer);
}

void listingEngine(benchmark::State& state, const DatasetFiles& files, const ResultSink& answer) {
  Screens screens(files.directory);
  MemorySink sink;
  for (auto _ : state) {
    runListing(screens, sink);
    benchmark::DoNotOptimize(sink.total());
  }
  CheckingSink check;
  runListing(screens, check);
  checkResult(state, check.result(), answer);
}

// The listing from the catalog held as the engine holds it: the title index walked in memory,
// each record fetched ahead of its turn and put straight into the page layout.
template <typename Out>
void formatListing(const HeldCatalog& held, Out& out) {
  ListingWriter<Out> writer(held.layout(), kListingDate, out);
  walkFetching(
      held, NtxWalk(held.titleIndex()), 0, held.layout().recordLength,
      [](std::string_view) { return true; },
      [&](std::uint32_t record) { writer.add(held.record(record)); });
  writer.finish();
}

void listingLimit(benchmark::State& state, const DatasetFiles& files, const ResultSink& answer) {
  const HeldCatalog held(files);
  MemorySink sink;
  for (auto _ : state) {
    formatListing(held, sink);
    benchmark::DoNotOptimize(sink.total());
  }
  ByteChecksum check;
  formatListing(held, check);
  checkResult(state, check.result(), answer);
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
    const auto add = [&](std::string_view op, std::string_view implementation,
                         BenchmarkPlan::Run run) {
      plan.add(op, implementation, files.records, Repeat::kWholeTable, std::move(run));
    };
    add("export", "engine", [&context, catalog, files](benchmark::State& state) {
      exportEngine(state, catalog(), context.answers(files).exportText());
    });
    add("export", "limit", [&context, catalog, files](benchmark::State& state) {
      exportLimit(state, catalog(), context.answers(files).exportText());
    });
    add("listing", "engine", [&context, files](benchmark::State& state) {
      listingEngine(state, files, context.answers(files).listing());
    });
    add("listing", "limit", [&context, files](benchmark::State& state) {
      listingLimit(state, files, context.answers(files).listing());
    });
  }
}

}  // namespace folian::bench
