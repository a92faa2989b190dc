#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The benchmarks of a run, registered only once all are known: sorted by size and operation,
// so each engine figure is taken right beside its references, under the same load on the
// machine, whatever else it is doing.
class BenchmarkPlan {
 public:
  using Run = std::function<void(benchmark::State&)>;
  enum class Repeat {
    kWholeTable,  // reads or rewrites the whole table: a fixed, small number of runs
    kUntilSteady  // one small operation: as many runs as the library needs
  };

  void add(std::string_view operation, std::string_view implementation, std::uint64_t records,
           Repeat repeat, Run run);
  // Registers everything added, in plan order.
  void registerAll();

 private:
  struct Entry {
    std::string operation;
    std::string implementation;
    std::uint64_t records;
    Repeat repeat;
    Run run;
  };
  std::vector<Entry> entries_;
};

void planEngineBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planLimitBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planSqliteBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planPrintBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planFindBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planTransferBenchmarks(const BenchContext& context, BenchmarkPlan& plan);
void planSafekeepingBenchmarks(const BenchContext& context, BenchmarkPlan& plan);

}  // namespace folian::bench
