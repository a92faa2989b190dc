#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release, -O2, no sanitizers), runs them at 1k, 100k and
# 1M records (FOLIAN_BENCH_SIZES=1000,100000 to choose), each FOLIAN_BENCH_REPETITIONS times
# (default 5; the figures are medians with their spread), measures the peak memory of counting,
# packing, the title picker's list and the import at the largest size, and writes bench/results/<time>.json
# and .txt with the ratios.
# Extra arguments go to the benchmark binary (e.g. --benchmark_filter=count).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
sizes=${FOLIAN_BENCH_SIZES:-1000,100000,1000000}
largest=${sizes##*,}
repetitions=${FOLIAN_BENCH_REPETITIONS:-5}

cmake -S "$top" -B "$build" -DFOLIAN_BENCH=ON -DFOLIAN_TESTS=OFF -DFOLIAN_SANITIZE=OFF \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG" >/dev/null
cmake --build "$build" -j8 --target folian_bench folian_bench_memory folian

results="$top/bench/results"
mkdir -p "$results"
stamp=$(date -u +%Y%m%d-%H%M%S)
json="$results/$stamp.json"
memory="$results/$stamp-memory.json"
text="$results/$stamp.txt"

{
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)," \
    "data on $(df -T "$build" | awk 'NR == 2 {print $2}')"
  echo
} | tee "$text"

"$build/bench/folian_bench" --data="$build/data" --scratch="$build/scratch" --sizes="$sizes" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=false \
  --benchmark_display_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@" | tee -a "$text"

: >"$memory"
for op in count pack titles import; do
  "$build/bench/folian_bench_memory" --op="$op" --size="$largest" --data="$build/data" \
    --scratch="$build/scratch" >>"$memory"
done

echo | tee -a "$text"
python3 "$top/bench/ratios.py" "$json" "$memory" | tee -a "$text"
python3 "$top/bench/find_screen.py" "$build" "$build/data/$largest" | tee -a "$text"
echo "results: $text"
