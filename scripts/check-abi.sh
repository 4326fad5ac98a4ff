#!/usr/bin/env bash
# Compares the shared library's ABI with the committed baseline,
# abi/libnibhex.abi (abidw's description of the last release's library, its
# public types from include/ included), with abidiff from libabigail:
#
#   bash scripts/check-abi.sh <libnibhex.so.N.N.N> [baseline]
#
# Functions and types may be added. Any other change to what nibhex.h exports
# fails, unless the library's SONAME changed with it (a new major version):
# then the baseline is to be renewed from the new library, with
#
#   bash scripts/check-abi.sh --renew <libnibhex.so.N.N.N>
#
# The library must have debug information (the build gives the shared
# library -g; packages strip it).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
export LC_ALL=C  # readelf's words, whatever the caller's language
fail() { echo "ABI check failed: $*" >&2; exit 1; }
describe() { abidw --headers-dir include --no-corpus-path --no-comp-dir-path --drop-private-types "$1"; }

if [ "${1:-}" = --renew ]; then
  describe "$2" >abi/libnibhex.abi
  echo "abi/libnibhex.abi renewed from $2"
  exit 0
fi
library=$1
baseline=${2:-abi/libnibhex.abi}
[ -f "$library" ] || fail "no $library"
readelf -S "$library" | grep '\.debug_info' >/dev/null || fail "$library has no debug information to compare"
# abidiff takes a damaged baseline as an empty library and passes every
# change: it must be whole XML that describes the library's functions, each
# with its declaration.
python3 - "$baseline" <<'PYTHON' || fail "$baseline is damaged: renew it from the last release's library"
import sys, xml.etree.ElementTree as tree
try:
    root = tree.parse(sys.argv[1]).getroot()
except tree.ParseError as error:
    sys.exit(f"{sys.argv[1]}: not whole XML: {error}")
symbols = {s.get("name") for s in root.iter("elf-symbol") if (s.get("name") or "").startswith("nibhex_")}
declared = {d.get("elf-symbol-id") for d in root.iter("function-decl")}
if root.tag != "abi-corpus" or not symbols:
    sys.exit(f"{sys.argv[1]}: describes no function of the library")
if symbols - declared:
    sys.exit(f"{sys.argv[1]}: no declaration of {', '.join(sorted(symbols - declared))}")
PYTHON
old_soname=$(sed -n "/.*soname='\([^']*\)'.*/{s//\1/p;q}" "$baseline")
# (Without it any change would pass as one that comes with a new SONAME.)
[ -n "$old_soname" ] || fail "$baseline names no SONAME: renew it from the last release's library"
new_soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ -n "$new_soname" ] || fail "$library has no SONAME"

report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
abidiff --no-added-syms --headers-dir2 include "$baseline" "$library" >"$report" 2>&1 || status=$?
# abidiff's status is a bit set: 1 an error of its own, 2 a usage error,
# 4 a change, 8 an incompatible change.
if (((status & 3) != 0)); then
  cat "$report" >&2
  fail "abidiff could not compare $baseline with $library (status $status)"
fi
if [ "$status" != 0 ]; then
  cat "$report"
  if [ "$old_soname" = "$new_soname" ]; then
    fail "$library changes the ABI of $old_soname without a new SONAME (abidiff status $status)"
  fi
  echo "$library breaks the ABI with a new SONAME ($old_soname, now $new_soname):" \
    "renew the baseline (bash scripts/check-abi.sh --renew $library)"
  exit 0
fi
echo "ABI: $library ($new_soname) keeps the ABI of $baseline"
