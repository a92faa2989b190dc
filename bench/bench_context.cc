/*
 * Collects the benchmarks of a run, sorts them and hands them to Google Benchmark, with small
 * helpers that name them, record their results and clear a scratch folder. Entries only pile up in
 * the plan until registerAll sorts and registers them in one go. It must therefore come after the
 * last add, and it leaves the plan empty.
 */
#include "bench_context.h"

#include <algorithm>

namespace folian::bench {

std::filesystem::path BenchContext::scratch(std::string_view name) const {
  const std::filesystem::path folder = scratchRoot / name;
  // Files left by an earlier run would otherwise mix with the new ones; remove_all accepts a
  // missing folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string benchmarkName(std::string_view operation, std::string_view implementation,
                          std::uint64_t records) {
  return std::string(operation) + "/" + std::string(implementation) + "/" + std::to_string(records);
}

void reportResult(benchmark::State& state, const ResultSink& sink) {
  state.counters["items"] = static_cast<double>(sink.count);
  // Kept below 2^52 so the counter (a double) holds it exactly.
  state.counters["checksum"] = static_cast<double>(sink.checksum & ((1ULL << 52) - 1));
}

void BenchmarkPlan::add(std::string_view operation, std::string_view implementation,
                        std::uint64_t records, Repeat repeat, Run run) {
  entries_.push_back(
      {std::string(operation), std::string(implementation), records, repeat, std::move(run)});
}

void BenchmarkPlan::registerAll() {
  // Operations keep the order in which they were first added; so do the implementations of
  // one operation (the engine first).
  std::vector<std::string> operations;
  for (const Entry& e : entries_) {
    if (std::find(operations.begin(), operations.end(), e.operation) == operations.end()) {
      operations.push_back(e.operation);
    }
  }
  const auto rank = [&](const Entry& e) {
    return std::find(operations.begin(), operations.end(), e.operation) - operations.begin();
  };
  // The sort must be stable: entries equal in size and operation keep the order in which they were
  // added.
  std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    if (a.records != b.records) return a.records < b.records;
    return rank(a) < rank(b);
  });
  for (Entry& e : entries_) {
    auto* b = benchmark::RegisterBenchmark(
        benchmarkName(e.operation, e.implementation, e.records).c_str(), e.run);
    b->UseRealTime();
    if (e.repeat == Repeat::kUntilSteady) {
      b->Unit(benchmark::kMicrosecond);
    } else {
      b->Unit(benchmark::kMillisecond);
      // For example, 1,000,000 records run 3 times, 100,000 run 10 times and 10,000 run 100 times.
      b->Iterations(e.records >= 1'000'000 ? 3 : e.records >= 100'000 ? 10 : 100);
    }
  }
  entries_.clear();
}

}  // namespace folian::bench
