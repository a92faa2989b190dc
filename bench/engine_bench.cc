// The engine's operations, each as the screens use it, on the benchmark catalog.
#include <memory>
#include <vector>

#include "bench_context.h"
#include "data/catalog.h"
#include "data/compare.h"
#include "data/counting.h"
#include "data/table.h"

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

// The catalog opening: REGULAR with RTYPE alone, the six type counts and the total.
void openAndCount(benchmark::State& state, const DatasetFiles& files) {
  TypeCounts counts;
  for (auto _ : state) {
    Table table(files.directory);
    data::SharedVariables vars;
    data::countRecords(table, data::regularCatalog(), vars);
    counts.total = vars.HOWMANY;
    counts.perType = {vars.NOVTYP, vars.BIOTYP, vars.GRPTYP, vars.FICTYP, vars.NONTYP, vars.TXTTYP};
    benchmark::DoNotOptimize(counts);
  }
  reportResult(state, counts.asResult());
}

void locateFirstOfType(benchmark::State& state, const DatasetFiles& files) {
  std::uint32_t found = 0;
  for (auto _ : state) {
    Table table(files.directory);
    table.open(kTable, typeOrder());
    table.locate(data::kType, kMiddleType);
    found = table.recordNumber();
    benchmark::DoNotOptimize(found);
  }
  ResultSink sink;
  sink.count = found;
  reportResult(state, sink);
}

void appendRecord(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const DatasetFiles copy = copyCatalog(files, context.scratch("append-engine"));
  std::vector<CatalogRecord> records;
  RecordGenerator generator(7);
  for (int i = 0; i < 1024; ++i) records.push_back(generator.next());
  Table table(copy.directory);
  table.open(kTable, typeOrder());
  std::size_t next = 0;
  for (auto _ : state) {
    const CatalogRecord& r = records[next++ % records.size()];
    table.appendBlank();
    table.replace(data::kTitle, r.title);
    table.replace(data::kAuthor, r.author);
    table.replace(data::kType, r.type);
    table.replace(data::kDesc, r.desc);
    table.replace(data::kLoc, r.loc);
    table.replace(data::kCom, r.com);
  }
  table.close();
  std::filesystem::remove_all(copy.directory);
}

void replaceTitle(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const DatasetFiles copy = copyCatalog(files, context.scratch("replace-engine"));
  RecordGenerator generator(11);
  Random random(13);
  Table table(copy.directory);
  table.open(kTable, typeOrder());
  for (auto _ : state) {
    state.PauseTiming();
    table.skip(static_cast<std::int64_t>(1 + random.below(2000)));
    if (table.eof()) table.goTop();
    const std::string title = generator.nextTitle();
    state.ResumeTiming();
    table.replace(data::kTitle, title);
  }
  table.close();
  std::filesystem::remove_all(copy.directory);
}

void deleteAndPack(benchmark::State& state, const BenchContext& context,
                   const DatasetFiles& files) {
  const std::filesystem::path scratch = context.scratch("pack-engine");
  for (auto _ : state) {
    state.PauseTiming();
    const DatasetFiles copy = copyCatalog(files, scratch);
    auto table = std::make_unique<Table>(copy.directory);
    table->open(kTable, typeOrder());
    table->skip(static_cast<std::int64_t>(files.records / 2));
    state.ResumeTiming();
    table->deleteRecord();
    table->pack();
    table.reset();
  }
  std::filesystem::remove_all(scratch);
}

void titlesOfType(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  for (auto _ : state) {
    sink = ResultSink();
    Table table(files.directory);
    table.open(kTable, typeOrder());
    table.locate(data::kType, kMiddleType);
    while (!table.eof() && data::matches(table.field(data::kType), kMiddleType)) {
      sink.add(table.field(data::kTitle));
      table.skip();
    }
    benchmark::DoNotOptimize(sink);
  }
  reportResult(state, sink);
}

void titlesInTitleOrder(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  for (auto _ : state) {
    sink = ResultSink();
    Table table(files.directory);
    table.open(kTable, titleOrder());
    while (!table.eof()) {
      sink.add(table.field(data::kTitle));
      table.skip();
    }
    benchmark::DoNotOptimize(sink);
  }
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
    add("count", Repeat::kWholeTable, [files](benchmark::State& s) { openAndCount(s, files); });
    add("locate", Repeat::kUntilSteady,
        [files](benchmark::State& s) { locateFirstOfType(s, files); });
    add("append", Repeat::kUntilSteady,
        [&context, files](benchmark::State& s) { appendRecord(s, context, files); });
    add("replace", Repeat::kUntilSteady,
        [&context, files](benchmark::State& s) { replaceTitle(s, context, files); });
    add("pack", Repeat::kWholeTable,
        [&context, files](benchmark::State& s) { deleteAndPack(s, context, files); });
    add("type_titles", Repeat::kWholeTable,
        [files](benchmark::State& s) { titlesOfType(s, files); });
    add("title_order", Repeat::kWholeTable,
        [files](benchmark::State& s) { titlesInTitleOrder(s, files); });
  }
}

}  // namespace folian::bench
