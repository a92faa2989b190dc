// Runs the engine benchmarks with their references:
//   folian_bench [--data=DIR] [--scratch=DIR] [--sizes=1000,100000,1000000] [--rounds=5]
//                [benchmark flags]
// The catalogs of each size are built once under DIR and reused by later runs. Each operation
// runs in `rounds` rounds of the engine and its references back to back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_context.h"

namespace {

struct Options {
  std::filesystem::path data = "data";
  std::filesystem::path scratch = "scratch";
  std::vector<std::uint64_t> sizes = {1'000, 100'000, 1'000'000};
  int rounds = 5;
};

// Cuts the text at each comma: "1000,100000" gives 1000, then 100000. An empty text gives an empty
// list, and an item that does not start with a number makes stoull throw.
std::vector<std::uint64_t> parseSizes(std::string_view text) {
  std::vector<std::uint64_t> sizes;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string item(text.substr(0, comma));
    std::size_t used = 0;
    const unsigned long long value = std::stoull(item, &used);
    // stoull stops at the first character that is no digit, so "10x" gives 10 with used at 1 of 3
    // characters and is refused here.
    if (used != item.size() || value == 0) throw std::invalid_argument("bad size: " + item);
    sizes.push_back(value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return sizes;
}

// Takes our own flags out of argv and leaves the rest for the benchmark library.
Options takeOptions(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--data=")) {
      options.data = arg.substr(7);
    } else if (arg.starts_with("--scratch=")) {
      options.scratch = arg.substr(10);
    } else if (arg.starts_with("--sizes=")) {
      options.sizes = parseSizes(arg.substr(8));
    } else if (arg.starts_with("--rounds=")) {
      options.rounds = std::stoi(std::string(arg.substr(9)));
      if (options.rounds < 1) throw std::invalid_argument("--rounds needs 1 or more");
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = takeOptions(argc, argv);
    folian::bench::BenchContext context;
    context.scratchRoot = options.scratch;
    for (std::uint64_t size : options.sizes) {
      context.datasets.push_back(folian::bench::ensureDataset(options.data, size));
    }
    folian::bench::BenchmarkPlan plan;
    folian::bench::planEngineBenchmarks(context, plan);
    folian::bench::planLimitBenchmarks(context, plan);
    folian::bench::planSqliteBenchmarks(context, plan);
    folian::bench::planPrintBenchmarks(context, plan);
    folian::bench::planFindBenchmarks(context, plan);
    folian::bench::planTransferBenchmarks(context, plan);
    folian::bench::planSafekeepingBenchmarks(context, plan);
    plan.registerAll(options.rounds);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(context.scratchRoot);
    return EXIT_SUCCESS;
  } catch (const std::exception& e) {
    std::cerr << "folian_bench: " << e.what() << "\n";
    return EXIT_FAILURE;
  }
}
