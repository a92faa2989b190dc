#!/usr/bin/env bash
# Builds the benchmarks in build-bench (Release, -O2, no sanitizers) and runs them:
#
#   bench/run.sh [--sizes=1000,100000,1000000] [--10m] [--rounds=5] [benchmark flags...]
#
# --sizes chooses the catalog sizes (FOLIAN_BENCH_SIZES does the same); --10m adds 10M records.
# The catalogs are generated on demand into build-bench/data (git-ignored) the first time a size
# is asked for; 10M records take about 7 GB there (the table, its indexes, the same rows in
# SQLite), and the run makes scratch copies of up to about 12 GB more, removed as it ends.
# Each operation runs in --rounds rounds of the engine and its references back to back
# (FOLIAN_BENCH_ROUNDS, default 5). Then the memory probes at the largest size (counting,
# packing, the title picker's list, the import), the table of figures with each goal marked met
# or missed, and the find through a pseudo-terminal (find_screen.py), into
# bench/results/<time>.txt (and .json).
# Other arguments go to the benchmark binary (e.g. --benchmark_filter=count).
#
# Exits with 1 when a goal is missed, a result differs from the answer computed from the table,
# or the find's screen fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
sizes=${FOLIAN_BENCH_SIZES:-1000,100000,1000000}
rounds=${FOLIAN_BENCH_ROUNDS:-5}
extra=()
for arg in "$@"; do
  case "$arg" in
    --sizes=*) sizes=${arg#--sizes=} ;;
    --10m) sizes="$sizes,10000000" ;;
    --rounds=*) rounds=${arg#--rounds=} ;;
    *) extra+=("$arg") ;;
  esac
done
largest=$(tr ',' '\n' <<<"$sizes" | sort -n | tail -1)

if ((largest >= 10000000)); then
  free_gb=$(df -BG --output=avail "$top" | tail -1 | tr -dc 0-9)
  if ((free_gb < 25)); then
    echo "run.sh: 10M records need about 20 GB of free disk; $top has ${free_gb} GB" >&2
    exit 2
  fi
fi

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
  echo "sizes: $sizes; $rounds rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
} | tee "$text"

"$build/bench/folian_bench" --data="$build/data" --scratch="$build/scratch" --sizes="$sizes" \
  --rounds="$rounds" --benchmark_out="$json" --benchmark_out_format=json "${extra[@]}" |
  tee -a "$text"

: >"$memory"
for op in count pack titles import; do
  "$build/bench/folian_bench_memory" --op="$op" --size="$largest" --data="$build/data" \
    --scratch="$build/scratch" >>"$memory"
done
rm -rf "$build/scratch"

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$text"
echo | tee -a "$text"
status=0
python3 "$top/bench/ratios.py" "$json" "$memory" | tee -a "$text" || status=$?
python3 "$top/bench/find_screen.py" "$build" "$build/data/$largest" | tee -a "$text" || status=$?
echo "results: $text"
exit "$status"
