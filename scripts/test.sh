#!/usr/bin/env bash
# Sets up this machine and checks FOLIAN in steps, each in a build folder of its own inside the
# tree. With no argument every step runs in turn (what CI runs); with names, only those:
#   bash scripts/test.sh              every step
#   bash scripts/test.sh asan tidy    two of them
#
#   format  clang-format --dry-run --Werror on every C++ file of the repository
#   asan    g++, Debug, AddressSanitizer + UndefinedBehaviorSanitizer: every test (build-asan/)
#   clang   clang++, optimised, no sanitizer: every test (build-clang/)
#   tidy    clang-tidy's bug-finding checks (.clang-tidy) on src/, through build-clang's
#           compile database
#   tsan    clang++, ThreadSanitizer: the tests of the folders that start threads (build-tsan/)
#   fuzz    each libFuzzer target of tests/fuzz for FUZZ_SECONDS (60) seconds, all at once, from
#           the seeds in tests/fuzz/corpus/<target>/; any crash fails (build-fuzz/)
#   package the Debian package: built, checked with lintian, installed into a scratch root, run
#           (scripts/package-test.sh, build-package/)
#
# JOBS sets the parallelism of the builds and test runs (default: every core; the package step
# always uses every core). Each step prints its time, and the end a line per step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
all_steps=(format asan clang tidy tsan fuzz package)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# configure DIR CMAKE-ARGS...: configures a build folder (quietly) with the given options.
configure() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
}

configure_clang() {
  # Without link-time optimisation: that is the g++ Release build's (bench/run.sh).
  configure "$top/build-clang" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF
}

step_format() {
  local files
  mapfile -t files < <(git -C "$top" ls-files --cached --others --exclude-standard -- '*.cc' '*.h')
  (cd "$top" && clang-format --dry-run --Werror "${files[@]}")
  echo "${#files[@]} files formatted as .clang-format says"
}

step_asan() {
  local build=$top/build-asan
  configure "$build" -DCMAKE_BUILD_TYPE=Debug -DFOLIAN_SANITIZE=ON
  cmake --build "$build" -j"$jobs"
  ctest --test-dir "$build" --output-on-failure -j"$jobs"
}

step_clang() {
  configure_clang
  cmake --build "$top/build-clang" -j"$jobs"
  ctest --test-dir "$top/build-clang" --output-on-failure -j"$jobs"
}

step_tidy() {
  configure_clang
  # run-clang-tidy prints each command and a count of the warnings it hid (those outside
  # src/); only the findings are kept, uncoloured. It fails when any file has one.
  run-clang-tidy -p "$top/build-clang" -j "$jobs" -quiet "^$top/src/" 2>&1 |
    sed -E 's/\x1b\[[0-9;]*m//g; /^clang-tidy(-[0-9]+)? /d; /^[0-9]+ warnings? generated\.$/d;
            /^Suppressed [0-9]+ warnings/d; /^Use -header-filter=/d'
  echo "no finding in src/"
}

# The folders of tests/ whose code starts threads: the table's first pass in parts, the pack's
# sort and sync threads and the closing of replaced files (data), a find over a large table in
# parts (catalog), the closing of a replaced output file (devices).
tsan_folders=(data catalog devices)

step_tsan() {
  local build=$top/build-tsan folder targets=() labels
  configure "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIAN_TSAN=ON
  for folder in "${tsan_folders[@]}"; do targets+=("folian_${folder}_tests"); done
  cmake --build "$build" -j"$jobs" --target "${targets[@]}"
  labels=$(IFS='|' && echo "${tsan_folders[*]}")
  # The tests that kill a child process inside a write and then open its files at once are left
  # to the other steps: under ThreadSanitizer the kernel lets go of a killed process's mapping of
  # the table (and so of its lock) some 50 ms after the process is reaped, and the opening finds
  # the table still locked.
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -L "^($labels)\$" -E 'Killed'
}

step_fuzz() {
  local build=$top/build-fuzz seconds=${FUZZ_SECONDS:-60} targets=() target failed=()
  local -A pid
  for target in "$top"/tests/fuzz/*_fuzz.cc; do targets+=("$(basename "$target" .cc)"); done
  configure "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFOLIAN_FUZZ=ON -DFOLIAN_TESTS=OFF
  cmake --build "$build" -j"$jobs" --target "${targets[@]}"
  # New inputs the fuzzer finds go to build-fuzz/corpus/<target>/ (kept for the next run), a
  # crashing one to build-fuzz/crashes/<target>/.
  for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target" "$build/crashes/$target"
    "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target/" \
      "$build/corpus/$target" "$top/tests/fuzz/corpus/$target" >"$build/$target.log" 2>&1 &
    pid[$target]=$!
  done
  for target in "${targets[@]}"; do
    if wait "${pid[$target]}"; then
      echo "$target: $(grep -m1 -E '^#[0-9]+[[:space:]]+DONE' "$build/$target.log")"
    else
      failed+=("$target")
      tail -n 40 "$build/$target.log"
      echo "$target failed: its input is in $build/crashes/$target/, its log $build/$target.log"
    fi
  done
  ((${#failed[@]} == 0))
}

step_package() {
  "$top/scripts/package-test.sh" "$top/build-package"
}

steps=("$@")
((${#steps[@]})) || steps=("${all_steps[@]}")
for step in "${steps[@]}"; do
  declare -F "step_$step" >/dev/null || { echo "unknown step: $step (steps: ${all_steps[*]})" >&2; exit 2; }
done

"$top/scripts/install-deps.sh"

times=()
current=
# On a failing step (set -e ends the script) the times so far are printed with the step that failed.
summary() {
  local rc=$? line
  echo
  for line in "${times[@]}"; do echo "$line"; done
  if [ -n "$current" ]; then
    echo "$(printf '%-8s' "$current") FAILED after $((SECONDS - started)) s"
    echo "steps: ${#times[@]} passed, 1 failed"
  else
    echo "steps: ${#times[@]} passed, 0 failed"
  fi
  exit "$rc"
}
trap summary EXIT
for step in "${steps[@]}"; do
  current=$step
  started=$SECONDS
  echo "=== $step"
  "step_$step"
  times+=("$(printf '%-8s' "$step") $((SECONDS - started)) s")
  echo "=== $step: $((SECONDS - started)) s"
  current=
done
