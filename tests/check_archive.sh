#!/usr/bin/env bash
# The static library defines, as global symbols, the functions of nibhex.h
# and nothing else: none of its inside's C++ names, which could clash with a
# program's own.
#   check_archive.sh <libnibhex.a> <nibhex.h> [nm]
set -euo pipefail
archive=$1
header=$2
nm=${3:-nm}
exported=$("$nm" -g --defined-only "$archive" | awk 'NF == 3 { print $3 }' | sort)
declared=$(sed -n 's/^NIBHEX_API [^(]*[ *]\(nibhex_[a-z_]*\)(.*/\1/p' "$header" | sort)
[ -n "$declared" ] || { echo "FAIL: no functions found in $header" >&2; exit 1; }
if [ "$exported" != "$declared" ]; then
  echo "FAIL: $archive defines other global symbols than the functions of nibhex.h:" >&2
  diff <(echo "$declared") <(echo "$exported") >&2 || true
  exit 1
fi
echo "$archive: only the $(wc -l <<<"$declared") functions of nibhex.h are global"
