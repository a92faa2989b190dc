#!/usr/bin/env bash
# Builds the Debian package of FOLIAN (an optimised build, no sanitizers), checks it with lintian
# (no error, no warning: each one is mended or explained in packaging/lintian-overrides), installs
# it into a scratch root with dpkg -x and runs the installed programs from there.
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build-package in the tree)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFOLIAN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
rm -f "$build"/folian_*.deb
cmake --build "$build" -j"$(nproc)" --target package >/dev/null
debs=("$build"/folian_*_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "package-test: expected one package, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
version=$(sed -n 's/^project(folian VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ "$(basename "$deb")" = "folian_${version}_$(dpkg --print-architecture).deb" ] ||
  { echo "package-test: unexpected name $(basename "$deb")" >&2; exit 1; }

# lintian: every finding, then the figures; an error or a warning fails.
findings=$(lintian --info --display-info --pedantic --show-overrides "$deb" 2>/dev/null || true)
[ -z "$findings" ] || printf '%s\n' "$findings" | grep -E '^[EWIPO]: '
count() { printf '%s\n' "$findings" | grep -c "^$1: " || true; }
echo "lintian: $(count E) errors, $(count W) warnings, $(count I) info, $(count P) pedantic," \
  "$(count O) overridden (explained in packaging/lintian-overrides)"
[ "$(count E)" -eq 0 ] && [ "$(count W)" -eq 0 ] || { echo "package-test: lintian failed" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin
for f in usr/bin/folian usr/bin/folian-admin usr/share/man/man1/folian.1.gz \
  usr/share/man/man1/folian-admin.1.gz usr/share/bash-completion/completions/folian-admin \
  usr/share/doc/folian/README.md usr/share/doc/folian/copyright usr/share/doc/folian/changelog.gz; do
  [ -e "$scratch/root/$f" ] || { echo "package-test: $f is missing from the package" >&2; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' ||
  { echo "package-test: the library dependencies were not computed" >&2; exit 1; }

"$bin/folian" --version | head -n 1 | grep -qx "folian $version" ||
  { echo "package-test: the installed folian --version is wrong" >&2; exit 1; }
"$bin/folian-admin" init --sample "$scratch/books" >/dev/null
"$bin/folian-admin" check "$scratch/books" | grep -q 'all tables and indexes are sound' ||
  { echo "package-test: the installed folian-admin check failed" >&2; exit 1; }
for page in folian folian-admin; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
    "$scratch/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "package-test: $page.1: $warnings" >&2; exit 1; }
done
echo "package-test: $(basename "$deb") built, checked, installed into a scratch root and run"
