#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "reference_loops.h"

// What every benchmark needs: the data of each size and a scratch folder for the benchmarks that
// change their data. Benchmarks are named "<operation>/<engine|limit|sqlite>/<records>" so the
// ratios can be paired up from one run.
namespace folian::bench {

struct BenchContext {
  std::vector<DatasetFiles> datasets;
  std::filesystem::path scratchRoot;

  // A fresh, empty scratch folder for one benchmark.
  std::filesystem::path scratch(std::string_view name) const;
};

std::string benchmarkName(std::string_view operation, std::string_view implementation,
                          std::uint64_t records);

// Records what an operation produced, so the run shows that the engine, the limit and SQLite
// did the same work.
void reportResult(benchmark::State& state, const ResultSink& sink);

// How many times to repeat an operation that reads or rewrites the whole table.
benchmark::internal::Benchmark* wholeTableRuns(benchmark::internal::Benchmark* b,
                                               std::uint64_t records);

void registerEngineBenchmarks(const BenchContext& context);
void registerLimitBenchmarks(const BenchContext& context);
void registerSqliteBenchmarks(const BenchContext& context);

}  // namespace folian::bench
