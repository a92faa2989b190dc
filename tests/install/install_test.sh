#!/usr/bin/env bash
# The installed side of FOLIAN, run by ctest:
#   manual SOURCE_DIR VERSION      both manual pages render with no warning from man --warnings
#                                  and name the project's version
#   destdir BUILD_DIR              cmake --install with DESTDIR puts every file in its place
#   completion SOURCE_DIR ADMIN    the bash completion of folian-admin offers its commands,
#                                  options and folders
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

manual() {
  local source=$1 version=$2 page warnings
  for page in folian folian-admin; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source/docs/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    head -n 1 "$source/docs/$page.1" | grep -q "\"folian $version\"" ||
      fail "$page.1 does not name version $version"
  done
}

destdir() {
  local build=$1 scratch f
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  DESTDIR=$scratch/root cmake --install "$build" --prefix /opt/folian >/dev/null
  for f in bin/folian bin/folian-admin share/man/man1/folian.1.gz share/man/man1/folian-admin.1.gz \
    share/bash-completion/completions/folian-admin share/doc/folian/README.md \
    share/doc/folian/copyright share/doc/folian/changelog.gz; do
    [ -e "$scratch/root/opt/folian/$f" ] || fail "$f is not installed under DESTDIR/prefix"
  done
  [ -x "$scratch/root/opt/folian/bin/folian-admin" ] || fail "folian-admin is not executable"
  zcat "$scratch/root/opt/folian/share/man/man1/folian-admin.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "the installed folian-admin.1.gz is not the manual page"
}

# The completions of the words "$@" (the last one being completed), one a line.
complete_words() {
  local admin=$1 source=$2
  shift 2
  bash -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _folian_admin
    printf "%s\n" "${COMPREPLY[@]}"
  ' "$source/tools/folian-admin/folian-admin.bash-completion" "$admin" "$@"
}

completion() {
  local source=$1 admin=$2 scratch got
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  got=$(complete_words "$admin" "$source" "")
  [ "$(echo "$got" | sort | tr '\n' ' ')" = "--help --version -h backup check export find import init reindex repair restore trash undelete where " ] ||
    fail "commands and options: $got"
  [ "$(complete_words "$admin" "$source" re | sort | tr '\n' ' ')" = "reindex repair restore " ] ||
    fail "commands from a prefix"
  [ "$(complete_words "$admin" "$source" init --s)" = "--sample" ] || fail "init's --sample"
  [ -z "$(complete_words "$admin" "$source" check --s)" ] || fail "--sample is init's only"
  mkdir -p "$scratch/books/old" "$scratch/bonds"
  touch "$scratch/boring.txt"
  got=$(cd "$scratch" && FOLIAN_CATALOG=/srv/catalog complete_words "$admin" "$source" check bo | sort | tr '\n' ' ')
  [ "$got" = "bonds books " ] || fail "folders, not files: $got"
  got=$(cd "$scratch" && FOLIAN_CATALOG=/srv/catalog complete_words "$admin" "$source" reindex /s)
  echo "$got" | grep -qx /srv/catalog || fail "the catalog folder FOLIAN uses: $got"
  # export and import: the catalog after the folder, then the file, and the options' values.
  [ "$(complete_words "$admin" "$source" export books "")" = "$(printf 'regular\ncomputer')" ] ||
    fail "export's catalog"
  got=$(cd "$scratch" && complete_words "$admin" "$source" import --dry-run books regular bor)
  [ "$got" = "boring.txt" ] || fail "import's file: $got"
  [ "$(complete_words "$admin" "$source" export books regular --format j)" = "json" ] ||
    fail "--format's values"
  [ "$(complete_words "$admin" "$source" export books regular --order t | sort | tr '\n' ' ')" = "title type " ] ||
    fail "--order's values"
  [ "$(complete_words "$admin" "$source" import --sk)" = "--skip-duplicates" ] || fail "import's options"
  [ -z "$(complete_words "$admin" "$source" export --dry)" ] || fail "--dry-run is import's only"
  got=$(cd "$scratch" && complete_words "$admin" "$source" find --json bo | sort | tr '\n' ' ')
  [ "$got" = "bonds books " ] || fail "find's folder: $got"
  [ -z "$(cd "$scratch" && complete_words "$admin" "$source" find books bo)" ] ||
    fail "find's words are not folders"
  got=$(complete_words "$admin" "$source" find books salt --catalog "" | sort | tr '\n' ' ')
  [ "$got" = "computer regular " ] || fail "find's catalogs: $got"
  got=$(complete_words "$admin" "$source" find --catalog regular books --j)
  [ "$got" = "--json" ] || fail "find's options after its words: $got"
  # trash, undelete, backup and restore: the catalog, the archive, the folder.
  [ "$(complete_words "$admin" "$source" undelete books "")" = "$(printf 'regular\ncomputer')" ] ||
    fail "undelete's catalog"
  [ "$(complete_words "$admin" "$source" trash books regular --e)" = "--empty" ] || fail "trash's --empty"
  got=$(cd "$scratch" && complete_words "$admin" "$source" backup books bor)
  [ "$got" = "boring.txt" ] || fail "backup's file: $got"
  got=$(cd "$scratch" && complete_words "$admin" "$source" restore bor)
  [ "$got" = "boring.txt" ] || fail "restore's archive: $got"
  got=$(cd "$scratch" && FOLIAN_CATALOG=/srv/catalog complete_words "$admin" "$source" restore boring.txt bo | sort | tr '\n' ' ')
  [ "$got" = "bonds books " ] || fail "restore's folder: $got"
}

"$@"
