// The limits of the engine's operations (reference_loops.h, pack_limit.h), each checked against
// the answer computed from the table alone.
#include <array>
#include <optional>

#include "bench_context.h"
#include "catalog/catalog.h"
#include "held_catalog.h"
#include "pack_limit.h"

namespace folian::bench {

namespace {

// The array fixes the number at six, so the catalog has to list at least six types; they keep the
// catalog's order.
std::array<std::string_view, 6> regularTypes() {
  std::array<std::string_view, 6> types;
  for (std::size_t i = 0; i < types.size(); ++i)
    types[i] = catalog::regularCatalog().types[i].value;
  return types;
}

// Open + count with the engine's four parts at once, or with one on one processor.
void countLimit(benchmark::State& state, const BenchContext& context, const DatasetFiles& files,
                bool oneProcessor) {
  // Fetched before the loop, so that no work on the answer falls into the timing.
  const ResultSink& answer = context.answers(files).counts();
  const auto types = regularTypes();
  TypeCounts counts;
  std::optional<OnOneProcessor> pinned;
  // The pin is made only for the one-processor run and is in place before the first timed pass.
  if (oneProcessor) pinned.emplace();
  for (auto _ : state) {
    counts = countTypesMapped(files.table(), types, oneProcessor ? 1 : 4);
    benchmark::DoNotOptimize(counts);
  }
  // Lets go of the processor before the check, which is no part of the limit.
  pinned.reset();
  checkResult(state, counts.asResult(), answer);
}

// A picker's list from the catalog held as the engine holds it, into room made beforehand; its
// checksum is taken outside the timing.
template <typename Build>
void listLimit(benchmark::State& state, const DatasetFiles& files, const ResultSink& answer,
               std::uint64_t titleBytes, Build&& build) {
  // Mapping the table and reading both indexes happen here, once and untimed; the loop times only
  // the building of the list.
  const HeldCatalog held(files);
  TitleArrays list;
  list.reserve(held.records(), titleBytes);
  ResultSink sink;
  for (auto _ : state) {
    list.clear();
    build(held, list);
    state.PauseTiming();
    // Each pass overwrites the sink, so the check after the loop judges the last list built.
    sink = list.result();
    state.ResumeTiming();
  }
  checkResult(state, sink, answer);
}

void packLimit(benchmark::State& state, const BenchContext& context, const DatasetFiles& files) {
  const std::filesystem::path folder = context.scratch("pack-limit");
  // A record in the middle of the table, counted from 1: of 1000 records, number 501. A table of
  // one record gives 1, still a valid number.
  const auto drop = static_cast<std::uint32_t>(files.records / 2 + 1);
  // Made once, so its buffers and index writers are allocated before the timing and reused by each
  // pass.
  PackLimit pack(files);
  ResultSink sink;
  for (auto _ : state) {
    state.PauseTiming();
    context.scratch("pack-limit");
    state.ResumeTiming();
    sink.count = pack.run(folder, drop);
    state.PauseTiming();
    // Expects exactly one record fewer than the dataset, 999 of 1000. Since the pack also leaves
    // out records already flagged deleted, this holds only for a dataset that has none.
    checkPackedFiles(folder, static_cast<std::uint32_t>(files.records - 1));
    state.ResumeTiming();
  }
  // Only reported, not compared: every pass has already been checked against its own files.
  reportResult(state, sink);
  std::filesystem::remove_all(folder);
}

}  // namespace

void planLimitBenchmarks(const BenchContext& context, BenchmarkPlan& plan) {
  using Repeat = BenchmarkPlan::Repeat;
  for (const DatasetFiles& files : context.datasets) {
    const std::uint64_t n = files.records;
    const auto add = [&](std::string_view op, BenchmarkPlan::Run run) {
      plan.add(op, "limit", n, Repeat::kWholeTable, std::move(run));
    };
    // The lambdas run after this loop has ended, so each keeps its own copy of `files`. The
    // context is held by reference and must outlive the plan's runs.
    add("count", [&context, files](benchmark::State& s) { countLimit(s, context, files, false); });
    add("count_1cpu",
        [&context, files](benchmark::State& s) { countLimit(s, context, files, true); });
    add("pack", [&context, files](benchmark::State& s) { packLimit(s, context, files); });
    add("type_titles", [&context, files](benchmark::State& s) {
      // Asked for inside the lambda, so the answers are needed only when this benchmark really
      // runs.
      Answers& answers = context.answers(files);
      listLimit(s, files, answers.typeTitles(), answers.titleBytes(),
                [](const HeldCatalog& held, TitleArrays& list) {
                  titlesOfType(held, kMiddleType, list);
                });
    });
    add("title_order", [&context, files](benchmark::State& s) {
      Answers& answers = context.answers(files);
      listLimit(s, files, answers.titleOrder(), answers.titleBytes(),
                [](const HeldCatalog& held, TitleArrays& list) { titlesInOrder(held, list); });
    });
  }
}

}  // namespace folian::bench
