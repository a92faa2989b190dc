// The NTX index at catalog sizes: build, open (which walks and checks every page), a full walk,
// seeks, and an insert with a remove, on real files.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "data/env.h"
#include "data/ntx.h"

namespace {

using folian::data::IndexEntry;
using folian::data::NtxIndex;
using folian::data::OpenMode;

// One letter and ten digits, the text keyFor() makes.
constexpr int kKeySize = 11;

// The zero padding makes byte order the same as number order, so rising n gives rising keys: 3
// becomes T0000000021. The step of 7 leaves gaps between keys, and the largest size, 1000000,
// gives 7000000, well within ten digits.
std::string keyFor(std::int64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "T%010lld", static_cast<long long>(n * 7));
  return std::string(text, kKeySize);
}

std::filesystem::path indexPath(std::int64_t entries) {
  return std::filesystem::temp_directory_path() /
         ("folian_bench_" + std::to_string(entries) + ".ntx");
}

// Feeds the builder entries already in key order, with keys and record numbers both running from 1
// to `entries`; an empty optional ends the input.
void buildInto(const std::filesystem::path& path, std::int64_t entries) {
  std::filesystem::remove(path);
  auto file = folian::data::posixEnv().openFile(path, OpenMode::kCreate, false);
  std::int64_t n = 0;
  NtxIndex::build(*file, "TITLE", kKeySize, [&]() -> std::optional<IndexEntry> {
    if (n == entries) return std::nullopt;
    ++n;
    return IndexEntry{keyFor(n), std::uint32_t(n)};
  });
}

// One index file per size, built once.
const std::filesystem::path& prepared(std::int64_t entries) {
  // The map lives until the process ends and its nodes do not move, so the returned reference
  // stays good when other sizes are added.
  static std::map<std::int64_t, std::filesystem::path> built;
  auto found = built.find(entries);
  if (found == built.end()) {
    buildInto(indexPath(entries), entries);
    found = built.emplace(entries, indexPath(entries)).first;
  }
  return found->second;
}

NtxIndex openIndex(std::int64_t entries) {
  return NtxIndex::open(
      folian::data::posixEnv().openFile(prepared(entries), OpenMode::kReadWrite, false));
}

void BM_NtxBuild(benchmark::State& state) {
  // The negated size gives a file name of its own, such as folian_bench_-1000.ntx, so that
  // rebuilding and removing it leaves the prepared index of the same size alone.
  const auto path = indexPath(-state.range(0));
  for (auto _ : state) buildInto(path, state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove(path);
}

void BM_NtxOpen(benchmark::State& state) {
  // Builds the file if it is not there yet, before the timing starts.
  prepared(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(openIndex(state.range(0)).size());
}

void BM_NtxFullWalk(benchmark::State& state) {
  const NtxIndex index = openIndex(state.range(0));
  for (auto _ : state) {
    std::uint64_t n = 0;
    // Adding up the record numbers makes the walk read every entry and gives a result to keep
    // alive.
    for (auto c = index.first(); c.valid(); c.next()) n += c.entry().record;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_NtxSeek(benchmark::State& state) {
  const NtxIndex index = openIndex(state.range(0));
  // A fixed seed, so that each run seeks the same sequence of keys.
  std::mt19937 rng(1);
  for (auto _ : state) {
    // The numbers run from 0 to one below the size. The key for 0 is not in the index, whose first
    // key is that of 1.
    auto c = index.seek(keyFor(std::int64_t(rng() % state.range(0))));
    benchmark::DoNotOptimize(c.valid());
  }
}

void BM_NtxInsertRemove(benchmark::State& state) {
  NtxIndex index = openIndex(state.range(0));
  std::mt19937 rng(2);
  for (auto _ : state) {
    const std::string key = keyFor(std::int64_t(rng() % state.range(0)));
    // The key is usually in the index already, so the record number has to tell the new entry
    // apart: 0xFFFFFF00 lies far above the built ones, which end at 1000000. Removing the same
    // pair keeps the index at its size from pass to pass.
    index.insert(key, 0xFFFFFF00u);
    index.remove(key, 0xFFFFFF00u);
  }
}

BENCHMARK(BM_NtxBuild)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NtxOpen)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NtxFullWalk)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NtxSeek)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NtxInsertRemove)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
