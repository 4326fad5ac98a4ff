#!/usr/bin/env bash
# Checks a release folder's SHA256SUMS: every other file in the folder is
# named in it, it names nothing else, and every sum is right.
#
#   bash scripts/check-sums.sh DIST
set -euo pipefail
dist=${1:?usage: check-sums.sh DIST}
cd "$dist"
[ -f SHA256SUMS ] || { echo "check-sums: no $dist/SHA256SUMS" >&2; exit 1; }
bad=0
named=$(sed 's/^[0-9a-f]\{64\}  \*\{0,1\}//' SHA256SUMS | sort)
for file in *; do
  [ "$file" = SHA256SUMS ] && continue
  grep -qxF -- "$file" <<<"$named" || { echo "check-sums: $dist/$file is not in SHA256SUMS" >&2; bad=1; }
done
while IFS= read -r name; do
  [ -f "$name" ] || { echo "check-sums: SHA256SUMS names $name, which $dist does not hold" >&2; bad=1; }
done <<<"$named"
sha256sum -c --quiet SHA256SUMS || { echo "check-sums: a sum in $dist/SHA256SUMS is wrong" >&2; bad=1; }
[ "$bad" = 0 ] || exit 1
echo "check-sums: SHA256SUMS names all $(wc -l <SHA256SUMS) files of $dist, each with its right sum"
