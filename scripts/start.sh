#!/usr/bin/env bash
# Sets up FOLIAN on this machine and starts it on a ready sample catalog in ./catalog.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" run
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DFOLIAN_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" >/dev/null
catalog="$top/catalog"
if [ ! -e "$catalog/REGULAR.DBF" ]; then
  mkdir -p "$catalog"
  "$top/build/folian-admin" init --sample "$catalog"
fi
exec "$top/build/folian" -C "$catalog" "$@"
