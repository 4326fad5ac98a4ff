#!/usr/bin/env bash
# Compares a second build of a release with the first (scripts/check-
# reproducible.sh makes it): both must list the same files with the same
# sums, and each way in which the second build was to differ must have been
# in effect inside it, as it saw itself there: a variation that did not take
# hold would leave the comparison proving nothing about it.
#
#   bash scripts/compare-builds.sh FIRST_DIST SECOND_DIST EXPECTED SEEN
#
# EXPECTED holds lines "<variation> TAB <= | != | >=> TAB <value>", SEEN lines
# "<variation> TAB <value>", as the second build reported them (>= compares
# whole numbers).
set -euo pipefail
shopt -s inherit_errexit
first=${1:?usage: compare-builds.sh FIRST_DIST SECOND_DIST EXPECTED SEEN}
second=${2:?usage: compare-builds.sh FIRST_DIST SECOND_DIST EXPECTED SEEN}
expected=${3:?usage: compare-builds.sh FIRST_DIST SECOND_DIST EXPECTED SEEN}
seen=${4:?usage: compare-builds.sh FIRST_DIST SECOND_DIST EXPECTED SEEN}
fail() { echo "compare-builds: $*" >&2; exit 1; }

bad=0
while IFS=$'\t' read -r name op want; do
  got=$(awk -F '\t' -v name="$name" '$1 == name { print $2; found = 1 } END { exit !found }' "$seen") ||
    { echo "compare-builds: the second build did not say what its $name was" >&2; bad=1; continue; }
  case $op in
    =) [ "$got" = "$want" ] ;;
    !=) [ "$got" != "$want" ] ;;
    '>=') [[ $got =~ ^[0-9]+$ ]] && [ "$got" -ge "$want" ] ;;
    *) fail "$expected: no such comparison: $op" ;;
  esac || { echo "compare-builds: the second build's $name was not varied: it saw '$got', which is not $op '$want'" >&2; bad=1; }
done <"$expected"
[ "$bad" = 0 ] || exit 1

if [ ! -s "$first/SHA256SUMS" ] || [ ! -s "$second/SHA256SUMS" ]; then fail "a SHA256SUMS is missing or empty"; fi
if ! diff "$first/SHA256SUMS" "$second/SHA256SUMS"; then
  fail "the second build's artifacts differ (above: < first, > second)"
fi
echo "compare-builds: the same $(wc -l <"$first/SHA256SUMS") files, byte for byte; every variation was in effect"
