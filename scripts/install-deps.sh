#!/usr/bin/env bash
# Installs the Debian packages FOLIAN needs, when any is missing:
#   install-deps.sh run   what building and running it need (scripts/start.sh)
#   install-deps.sh       that, and what its tests, its package check and its benchmarks need
#                         (scripts/test.sh)
set -euo pipefail

# Building and running.
run_packages=(
  g++ cmake make
  libncurses-dev ncurses-term
  libarchive-dev libssl-dev
  man-db less locales
)

# The tests, the package check and the benchmarks. clang++ builds the clang, tsan and fuzz steps
# of scripts/test.sh (libclang-rt-dev: its sanitizer and libFuzzer runtimes; llvm:
# llvm-symbolizer, which names the functions in their reports); git lists the files to format;
# strace cuts the real program off at a chosen system call in the end-to-end crash tests.
test_packages=(
  pkg-config git
  clang libclang-rt-dev llvm clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libsqlite3-dev strace
  python3 python3-dbfread python3-dbf libxbase64-dev
  dpkg-dev lintian bsdextrautils
  cups-filters poppler-utils libfreetype-dev fontconfig
)

packages=("${run_packages[@]}")
[ "${1:-all}" = run ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The terminal tests run in a UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
  echo "warning: no C.UTF-8 locale found" >&2
fi
