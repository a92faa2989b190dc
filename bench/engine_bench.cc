// The engine's operations, each as the screens use it, on the benchmark catalog. The catalog is
// opened as FOLIAN opens it (the counting holds it for the session); the screens then reopen
// the held catalog in the order they need on every Enter.
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "catalog/counting.h"
#include "catalog/title_list.h"
#include "catalog/trash.h"
#include "data/compare.h"
#include "data/ntx.h"
#include "data/table.h"
#include "pack_limit.h"

namespace folian::bench {

namespace {

using data::Table;

// The catalog's indexes as the screens open them: type order, or title order for "*".
std::vector<std::string> typeOrder() {
  return {"RTYPE", "RTITLE"};
}
std::vector<std::string> titleOrder() {
  return {"RTITLE", "RTYPE"};
}
constexpr std::string_view kTable = "REGULAR";

// The machine's files, with every sync made a no-op: the engine's writes without their cost of
// durability, beside the durable ones.
class NoSyncFile final : public data::ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  void sync() override {}
};
class NoSyncEnv final : public data::ForwardingEnv {
 public:
  NoSyncEnv() : ForwardingEnv(data::posixEnv()) {}
  std::unique_ptr<data::File> openFile(const std::filesystem::path& path, data::OpenMode mode,
                                       bool lock) override {
    return std::make_unique<NoSyncFile>(inner().openFile(path, mode, lock));
  }
  void syncFolder(const std::filesystem::path&) override {}
};

// How a benchmark's writes reach the disk.
enum class Durability { kSynced, kNoSync };

data::Env& envFor(Durability durability) {
  static NoSyncEnv noSync;  // holds nothing: every call but a sync goes to the machine
  return durability == Durability::kSynced ? data::posixEnv() : noSync;
}

// The catalog as a session holds it after its opening.
std::unique_ptr<Table> heldCatalog(const std::filesystem::path& directory,
                                   Durability durability = Durability::kSynced) {
  auto table = std::make_unique<Table>(directory, envFor(durability));
  catalog::SharedVariables vars;
  openAfterRelease(directory,
                   [&] { catalog::countRecords(*table, catalog::regularCatalog(), vars); });
  table->open(kTable, titleOrder());  // both indexes checked once, as the first Enter does
  return table;
}

// What a benchmark that changed the catalog left must still be: `records` live records, every
// flag and key checked by the engine's first pass, both index trees walked, and the record it
// changed holding `title`.
void checkCatalogLeft(const std::filesystem::path& directory, std::uint64_t records,
                      std::uint32_t changed, std::string_view title) {
  Table table(directory);
  openAfterRelease(directory, [&] { table.open(kTable, typeOrder()); });
  if (table.countAll() != records) {
    throw std::runtime_error(directory.string() + ": " + std::to_string(table.countAll()) +
                             " records left, " + std::to_string(records) + " expected");
  }
  table.open(kTable, titleOrder());
  table.goTop();
  if (changed != 0) {
    if (!table.goRecord(changed) || !data::matches(table.field(catalog::kTitle), title)) {
      throw std::runtime_error(directory.string() + ": record " + std::to_string(changed) +
                               " does not hold the title written last");
    }
  }
  table.close();
  for (const char* index : {"RTYPE.NTX", "RTITLE.NTX"}) {
    const auto ntx = data::NtxIndex::open(
        data::posixEnv().openFile(directory / index, data::OpenMode::kRead, false));
    if (ntx.size() < records) throw std::runtime_error(std::string(index) + ": entries missing");
  }
}

// The catalog opening: REGULAR held with both indexes, opened with RTYPE alone, the six type
// counts and the total, every record and every key of RTYPE checked on the way. With
// `oneProcessor` the engine's threads all run on one processor.
void openAndCount(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                  bool oneProcessor) {
  const ResultSink& answer = context.answers(files).counts();
  TypeCounts counts;
  std::optional<OnOneProcessor> pinned;
  if (oneProcessor) pinned.emplace();
  for (auto _ : state) {
    Table table(files.directory);
    catalog::SharedVariables vars;
    catalog::countRecords(table, catalog::regularCatalog(), vars);
    counts.total = vars.HOWMANY;
    counts.perType = {vars.NOVTYP, vars.BIOTYP, vars.GRPTYP, vars.FICTYP, vars.NONTYP, vars.TXTTYP};
    benchmark::DoNotOptimize(counts);
  }
  pinned.reset();
  checkResult(state, counts.asResult(), answer);
}

// An Enter in the type list or the print menu: the held catalog opened in the other order than
// the last time, on its first record.
void reopenHeld(benchmark::State& state, const DatasetFiles& files) {
  const auto table = heldCatalog(files.directory);
  bool byTitle = false;
  std::uint32_t first = 0;
  for (auto _ : state) {
    byTitle = !byTitle;
    table->open(kTable, byTitle ? titleOrder() : typeOrder());
    table->goTop();
    first = table->recordNumber();
    benchmark::DoNotOptimize(first);
  }
  ResultSink sink;
  sink.count = first != 0;
  reportResult(state, sink);
}

void locateFirstOfType(benchmark::State& state, const DatasetFiles& files) {
  const auto table = heldCatalog(files.directory);
  std::uint32_t found = 0;
  for (auto _ : state) {
    table->open(kTable, typeOrder());
    table->locate(catalog::kType, kMiddleType);
    found = table->recordNumber();
    benchmark::DoNotOptimize(found);
  }
  ResultSink sink;
  sink.count = found;
  reportResult(state, sink);
}

// One record appended, durable when it returns (or, kNoSync, with every sync left out).
void appendRecord(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                  Durability durability) {
  const DatasetFiles copy = copyCatalog(files, context.scratch("append-engine"));
  std::vector<CatalogRecord> records;
  RecordGenerator generator(7);
  for (int i = 0; i < 1024; ++i) records.push_back(generator.next());
  auto table = heldCatalog(copy.directory, durability);
  table->open(kTable, typeOrder());
  std::size_t next = 0;
  for (auto _ : state) {
    const CatalogRecord& r = records[next++ % records.size()];
    table->appendRecord({{catalog::kTitle, r.title},
                         {catalog::kAuthor, r.author},
                         {catalog::kType, r.type},
                         {catalog::kDesc, r.desc},
                         {catalog::kLoc, r.loc},
                         {catalog::kCom, r.com}});
  }
  const std::uint32_t last = table->recordNumber();
  table.reset();
  checkCatalogLeft(copy.directory, files.records + next, last,
                   records[(next - 1) % records.size()].title);
  std::filesystem::remove_all(copy.directory);
}

void replaceTitle(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                  Durability durability) {
  const DatasetFiles copy = copyCatalog(files, context.scratch("replace-engine"));
  RecordGenerator generator(11);
  Random random(13);
  auto table = heldCatalog(copy.directory, durability);
  table->open(kTable, typeOrder());
  std::string title;
  std::uint32_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table->skip(static_cast<std::int64_t>(1 + random.below(2000)));
    if (table->eof()) table->goTop();
    title = generator.nextTitle();
    state.ResumeTiming();
    table->replace(catalog::kTitle, title);
    changed = table->recordNumber();
  }
  table.reset();
  checkCatalogLeft(copy.directory, files.records, changed, title);
  std::filesystem::remove_all(copy.directory);
}

void deleteAndPack(benchmark::State& state, const BenchContext& context,
                   const DatasetFiles& files) {
  const std::filesystem::path scratch = context.scratch("pack-engine");
  for (auto _ : state) {
    state.PauseTiming();
    const DatasetFiles copy = copyCatalog(files, scratch);
    auto table = heldCatalog(copy.directory);
    table->open(kTable, typeOrder());
    table->skip(static_cast<std::int64_t>(files.records / 2));
    Table trash(copy.directory);
    catalog::openTrash(trash, *table, catalog::regularCatalog());
    state.ResumeTiming();
    // As the delete form does it: the record into the trash in the step of its deletion mark.
    catalog::deleteIntoTrashAndPack(*table, trash, {{2024, 5, 1}, "12:00:00"});
    state.PauseTiming();
    table.reset();
    checkCatalogLeft(copy.directory, files.records - 1, 0, "");
    checkPackedFiles(copy.directory, static_cast<std::uint32_t>(files.records - 1));
    state.ResumeTiming();
  }
  std::filesystem::remove_all(scratch);
}

// The title picker's list as the picker builds it (readTitles), from the held catalog opened
// as the type list leaves it: type order for a type, title order for "*". The list is let go
// of and its checksum taken outside the timing.
void pickerList(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                std::string_view TYPEREC) {
  Answers& answers = context.answers(files);
  const ResultSink& answer = TYPEREC == "*" ? answers.titleOrder() : answers.typeTitles();
  const auto table = heldCatalog(files.directory);
  catalog::TitleList list;
  ResultSink sink;
  for (auto _ : state) {
    table->open(kTable, TYPEREC == "*" ? titleOrder() : typeOrder());
    list = catalog::readTitles(*table, TYPEREC);
    state.PauseTiming();
    sink = ResultSink();
    for (std::size_t i = 0; i < list.size(); ++i) sink.add(list.title(i));
    list = catalog::TitleList();
    state.ResumeTiming();
  }
  checkResult(state, sink, answer);
}

// The form's first step on a picked record: goRecord in type order, on records spread over the
// table.
void goToPicked(benchmark::State& state, const DatasetFiles& files) {
  const auto table = heldCatalog(files.directory);
  table->open(kTable, typeOrder());
  Random random(17);
  std::uint64_t found = 0;
  for (auto _ : state) {
    const auto record = static_cast<std::uint32_t>(1 + random.below(files.records));
    found += table->goRecord(record) && table->recordNumber() == record;
  }
  ResultSink sink;
  sink.count = found == static_cast<std::uint64_t>(state.iterations());
  reportResult(state, sink);
}

}  // namespace

void planEngineBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const std::uint64_t n = files.records;
    const auto add = [&](std::string_view op, Repeat repeat, BenchmarkPlan::Run run) {
      plan.add(op, "engine", n, repeat, std::move(run));
    };
    add("count", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { openAndCount(s, context, files, false); });
    add("count_1cpu", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { openAndCount(s, context, files, true); });
    add("reopen", Repeat::kUntilSteady, [files](benchmark::State& s) { reopenHeld(s, files); });
    add("locate", Repeat::kUntilSteady,
        [files](benchmark::State& s) { locateFirstOfType(s, files); });
    for (const auto& [suffix, durability] :
         {std::pair{"", Durability::kSynced}, {"_nosync", Durability::kNoSync}}) {
      add(std::string("append") + suffix, Repeat::kUntilSteady,
          [&context, files, durability](benchmark::State& s) {
            appendRecord(s, context, files, durability);
          });
      add(std::string("replace") + suffix, Repeat::kUntilSteady,
          [&context, files, durability](benchmark::State& s) {
            replaceTitle(s, context, files, durability);
          });
    }
    add("pack", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { deleteAndPack(s, context, files); });
    add("goto", Repeat::kUntilSteady, [files](benchmark::State& s) { goToPicked(s, files); });
    add("type_titles", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { pickerList(s, context, files, kMiddleType); });
    add("title_order", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { pickerList(s, context, files, "*"); });
  }
}

}  // namespace folian::bench
