#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dataset.h"
#include "reference_loops.h"

namespace benchmark {
class State;
}

// What each operation must produce on a benchmark catalog, computed from the table file alone
// (no index, no engine): the counts from a scan, the titles of a type in record order, every
// title in (title, record number) order by a sort of the records, and the listing's and the
// export's bytes formatted from the records in that order. Each is computed once, when first
// asked for, outside every timing.
namespace folian::bench {

class Answers {
 public:
  explicit Answers(DatasetFiles files) : files_(std::move(files)) {}

  const ResultSink& counts();
  const ResultSink& typeTitles();
  const ResultSink& titleOrder();
  const ResultSink& listing();
  const ResultSink& exportText();
  // The total bytes of every title without its trailing blanks: the room a list needs.
  std::uint64_t titleBytes();

 private:
  const std::vector<std::uint32_t>& order();

  DatasetFiles files_;
  std::optional<ResultSink> counts_, typeTitles_, titleOrder_, listing_, export_;
  std::optional<std::uint64_t> titleBytes_;
  std::vector<std::uint32_t> order_;  // live records in title order, once sorted
};

// Fails the benchmark (SkipWithError) when `got` differs from `answer`; either way reports
// `got` as the run's counters, so the run's JSON shows what every side produced.
void checkResult(benchmark::State& state, const ResultSink& got, const ResultSink& answer);

}  // namespace folian::bench
