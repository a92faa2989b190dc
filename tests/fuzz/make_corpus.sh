#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/ from catalog files
# the programs themselves write: the catalogs of `folian-admin init` (empty) and
# `folian-admin init --sample`, the indexes of several depths that ntx_fuzz_seeds builds, and the
# tables with write journals that table_fuzz_seeds builds.
#   tests/fuzz/make_corpus.sh BUILD   (BUILD: a build with -DFOLIAN_FUZZ=ON, as build-fuzz/)
# The corpus is committed; run this again only when the files the programs write change.
set -euo pipefail
build=$(cd "${1:?usage: make_corpus.sh BUILD}" && pwd)
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$corpus"
mkdir -p "$corpus"/{dbf_fuzz,ntx_fuzz,table_fuzz}
"$build/folian-admin" init "$work/empty" >/dev/null
"$build/folian-admin" init --sample "$work/sample" >/dev/null
"$build/tests/fuzz/ntx_fuzz_seeds" "$corpus/ntx_fuzz"
"$build/tests/fuzz/table_fuzz_seeds" "$corpus/table_fuzz"

# table_fuzz reads two bytes of the table's length (low byte first), the table, then one index.
table_seed() {  # TABLE INDEX OUT
  local size
  size=$(stat -c %s "$1")
  ((size < 65536)) || { echo "make_corpus.sh: $1 is too large for a table_fuzz seed" >&2; exit 1; }
  {
    printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
    cat "$1"
    if [ -n "$2" ]; then cat "$2"; fi
  } >"$3"
}

for kind in empty sample; do
  dir=$work/$kind
  for file in "$dir"/*.DBF; do
    cp "$file" "$corpus/dbf_fuzz/$kind-$(basename "$file" .DBF | tr A-Z a-z).dbf"
  done
  for file in "$dir"/*.NTX; do
    cp "$file" "$corpus/ntx_fuzz/$kind-$(basename "$file" .NTX | tr A-Z a-z).ntx"
  done
  for pair in REGULAR:RTITLE REGULAR:RTYPE COMPUTER:CTITLE COMPUTER:CTYPE UTILITY:; do
    table=${pair%:*} index=${pair#*:}
    name=$kind-$(echo "$table${index:+-$index}" | tr A-Z a-z)
    table_seed "$dir/$table.DBF" "${index:+$dir/$index.NTX}" "$corpus/table_fuzz/$name"
  done
done
echo "seeds written to $corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
