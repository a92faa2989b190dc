#include "bench_context.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>

namespace folian::bench {

std::filesystem::path BenchContext::scratch(std::string_view name) const {
  const std::filesystem::path folder = scratchRoot / name;
  // Files left by an earlier run would otherwise mix with the new ones; remove_all accepts a
  // missing folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

Answers& BenchContext::answers(const DatasetFiles& files) const {
  std::unique_ptr<Answers>& found = answers_[files.records];
  if (!found) found = std::make_unique<Answers>(files);
  return *found;
}

struct OnOneProcessor::Saved {
  cpu_set_t mask;
};

OnOneProcessor::OnOneProcessor() : saved_(std::make_unique<Saved>()) {
  if (::sched_getaffinity(0, sizeof saved_->mask, &saved_->mask) != 0) {
    throw std::runtime_error("cannot read the processors this thread may run on");
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) {
    throw std::runtime_error("cannot keep this thread on one processor");
  }
}

OnOneProcessor::~OnOneProcessor() {
  ::sched_setaffinity(0, sizeof saved_->mask, &saved_->mask);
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

void BenchmarkPlan::registerOne(const Entry& e) {
  // A benchmark that fails is reported as failed (ratios.py then fails the run) and the rest of
  // the run goes on.
  auto* b =
      benchmark::RegisterBenchmark(benchmarkName(e.operation, e.implementation, e.records).c_str(),
                                   [run = e.run](benchmark::State& state) {
                                     try {
                                       run(state);
                                     } catch (const std::exception& error) {
                                       state.SkipWithError(error.what());
                                     }
                                   });
  b->UseRealTime();
  if (e.repeat == Repeat::kUntilSteady) {
    b->Unit(benchmark::kMicrosecond);
    // The library finds the number of iterations by calling the benchmark again and again, and
    // each call sets up its catalog: at ten million records a fixed number, one call.
    if (e.records >= 10'000'000) b->Iterations(10'000);
  } else {
    // A run over a whole table: a few iterations, one at ten million records and more.
    b->Unit(benchmark::kMillisecond);
    b->Iterations(e.records >= 10'000'000  ? 1
                  : e.records >= 1'000'000 ? 3
                  : e.records >= 100'000   ? 10
                                           : 100);
  }
}

void BenchmarkPlan::add(std::string_view operation, std::string_view implementation,
                        std::uint64_t records, Repeat repeat, Run run) {
  entries_.push_back(
      {std::string(operation), std::string(implementation), records, repeat, std::move(run)});
}

void BenchmarkPlan::registerAll(int rounds) {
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
  std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    if (a.records != b.records) return a.records < b.records;
    return rank(a) < rank(b);
  });
  for (auto group = entries_.begin(); group != entries_.end();) {
    const auto end = std::find_if(group, entries_.end(), [&](const Entry& e) {
      return e.records != group->records || e.operation != group->operation;
    });
    for (int round = 0; round < rounds; ++round) {
      for (auto e = group; e != end; ++e) registerOne(*e);
    }
    group = end;
  }
  entries_.clear();
}

}  // namespace folian::bench
