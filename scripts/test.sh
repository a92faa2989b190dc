#!/usr/bin/env bash
# Sets up this machine, builds FOLIAN with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test through ctest; then builds the Debian package and checks it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
build="$top/build-asan"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DFOLIAN_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The Debian package: built, checked with lintian, installed into a scratch root, run.
package_step() {
  "$top/scripts/package-test.sh" "$top/build-package"
}
package_step
