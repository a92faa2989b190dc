#include "bench_context.h"

namespace folian::bench {

std::filesystem::path BenchContext::scratch(std::string_view name) const {
  const std::filesystem::path folder = scratchRoot / name;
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

benchmark::internal::Benchmark* wholeTableRuns(benchmark::internal::Benchmark* b,
                                               std::uint64_t records) {
  b->UseRealTime()->Unit(benchmark::kMillisecond);
  if (records >= 1'000'000) return b->Iterations(3);
  if (records >= 100'000) return b->Iterations(10);
  return b->Iterations(100);
}

}  // namespace folian::bench
