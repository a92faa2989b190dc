// The one-pass limits: the same results as the engine's operations from plain sequential reads.
#include <array>

#include "bench_context.h"
#include "catalog/catalog.h"

namespace folian::bench {

namespace {

std::array<std::string_view, 6> regularTypes() {
  std::array<std::string_view, 6> types;
  for (std::size_t i = 0; i < types.size(); ++i)
    types[i] = catalog::regularCatalog().types[i].value;
  return types;
}

void countLimit(benchmark::State& state, const DatasetFiles& files) {
  const auto types = regularTypes();
  TypeCounts counts;
  for (auto _ : state) {
    counts = countTypesOnePass(files.table(), types);
    benchmark::DoNotOptimize(counts);
  }
  reportResult(state, counts.asResult());
}

void typeTitlesLimit(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  for (auto _ : state) {
    sink = ResultSink();
    titlesOfTypeOnePass(files.table(), kMiddleType, sink);
    benchmark::DoNotOptimize(sink);
  }
  reportResult(state, sink);
}

void titleOrderLimit(benchmark::State& state, const DatasetFiles& files) {
  ResultSink sink;
  for (auto _ : state) {
    sink = ResultSink();
    walkIndexInOrder(files.titleIndex(), sink);
    benchmark::DoNotOptimize(sink);
  }
  reportResult(state, sink);
}

void packLimit(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
               bool durable) {
  const std::filesystem::path copy =
      context.scratch(durable ? "pack-limit-fsync" : "pack-limit") / "REGULAR.DBF";
  const auto drop = static_cast<std::uint32_t>(files.records / 2 + 1);
  ResultSink sink;
  for (auto _ : state) {
    sink.count = copyAndSortTitles(files.table(), copy, drop, durable);
    state.PauseTiming();
    std::filesystem::remove(copy);
    state.ResumeTiming();
  }
  reportResult(state, sink);
  std::filesystem::remove_all(copy.parent_path());
}

}  // namespace

void planLimitBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const std::uint64_t n = files.records;
    plan.add("count", "limit", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { countLimit(s, files); });
    for (const bool durable : {false, true}) {
      // Beside the limit: the same with the copy flushed to disk, as a safe pack must do.
      plan.add("pack", durable ? "limit_fsync" : "limit", n, Repeat::kWholeTable,
               [&context, files, durable](benchmark::State& s) {
                 packLimit(s, context, files, durable);
               });
    }
    plan.add("type_titles", "limit", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { typeTitlesLimit(s, files); });
    plan.add("title_order", "limit", n, Repeat::kWholeTable,
             [files](benchmark::State& s) { titleOrderLimit(s, files); });
  }
}

}  // namespace folian::bench
