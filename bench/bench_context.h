#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "answers.h"
#include "data/error.h"
#include "dataset.h"
#include "reference_loops.h"

// What every benchmark needs: the data of each size, the answers computed from each table, and
// a scratch folder for the benchmarks that change their data. Benchmarks are named
// "<operation>/<engine|limit|sqlite>/<records>" so the ratios can be paired up from one run.
namespace folian::bench {

class BenchContext {
 public:
  std::vector<DatasetFiles> datasets;
  std::filesystem::path scratchRoot;

  // A fresh, empty scratch folder for one benchmark.
  std::filesystem::path scratch(std::string_view name) const;
  // The answers for one of the datasets, computed as they are first asked for.
  Answers& answers(const DatasetFiles& files) const;

 private:
  mutable std::map<std::uint64_t, std::unique_ptr<Answers>> answers_;
};

// Keeps the calling thread, and every thread it starts meanwhile, on the processor it runs on,
// so an operation that splits its work over threads is measured on one processor's time.
class OnOneProcessor {
 public:
  OnOneProcessor();
  ~OnOneProcessor();
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

std::string benchmarkName(std::string_view operation, std::string_view implementation,
                          std::uint64_t records);

// Runs `open`, a first open of a catalog this process let go of a moment before, again while
// it is refused as locked, for up to half a minute, and says so on the error output when it
// had to wait. The lock of a table just closed is at times still held when the same process opens
// it again at once (the engine's fault, which its own tests are to catch); the set-up and the
// checks of the benchmarks, which are never timed, are not to stop a run over it.
template <typename Open>
void openAfterRelease(const std::filesystem::path& directory, Open&& open) {
  for (int attempt = 1;; ++attempt) {
    try {
      open();
      if (attempt > 1) {
        std::cerr << "folian_bench: " << directory.string() << " was refused as locked by this "
                  << "process, and opened at attempt " << attempt << "\n";
      }
      return;
    } catch (const data::DataError& error) {
      if (error.kind() != data::DataError::Kind::kLocked || attempt == 3000) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// Records what an operation produced, so the run shows that the engine, the limit and SQLite
// did the same work.
void reportResult(benchmark::State& state, const ResultSink& sink);

// The benchmarks of a run, registered only once all are known: by size and operation, and in
// rounds: each round runs the engine and then each of its references once, back to back, so
// every engine figure is taken right beside its references under the same load on the machine,
// whatever else it is doing, and the ratios can be taken round by round.
class BenchmarkPlan {
 public:
  using Run = std::function<void(benchmark::State&)>;
  enum class Repeat {
    kWholeTable,  // reads or rewrites the whole table: a fixed, small number of runs
    kUntilSteady  // one small operation: as many runs as the library needs
  };

  void add(std::string_view operation, std::string_view implementation, std::uint64_t records,
           Repeat repeat, Run run);
  // Registers everything added, `rounds` times over, in plan order.
  void registerAll(int rounds);

 private:
  struct Entry {
    std::string operation;
    std::string implementation;
    std::uint64_t records;
    Repeat repeat;
    Run run;
  };
  static void registerOne(const Entry& e);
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
