#!/usr/bin/env bash
# Checks a release folder's SHA256SUMS: every other file in the folder, and
# in its folders (python/), is named in it, it names nothing else, and every
# sum is right. With --write, makes it first: the files in byte order of
# their paths, whatever the locale.
#
#   bash scripts/check-sums.sh [--write] DIST
set -euo pipefail
shopt -s inherit_errexit
write=0
if [ "${1:-}" = --write ]; then write=1 && shift; fi
dist=${1:?usage: check-sums.sh [--write] DIST}
cd "$dist"
files() { find . -type f ! -path ./SHA256SUMS ! -path ./SHA256SUMS.new -printf '%P\n' | LC_ALL=C sort; }
if [ "$write" = 1 ]; then
  files | tr '\n' '\0' | xargs -0 -r sha256sum -- >SHA256SUMS.new
  mv SHA256SUMS.new SHA256SUMS
fi
[ -f SHA256SUMS ] || { echo "check-sums: no $dist/SHA256SUMS" >&2; exit 1; }
bad=0
named=$(sed 's/^[0-9a-f]\{64\}  \*\{0,1\}//' SHA256SUMS | LC_ALL=C sort)
held=$(files)  # (not read through <(...), whose failure would go unseen)
while IFS= read -r file; do
  [ -n "$file" ] || continue
  grep -qxF -- "$file" <<<"$named" || { echo "check-sums: $dist/$file is not in SHA256SUMS" >&2; bad=1; }
done <<<"$held"
while IFS= read -r name; do
  [ -f "$name" ] || { echo "check-sums: SHA256SUMS names $name, which $dist does not hold" >&2; bad=1; }
done <<<"$named"
sha256sum -c --quiet SHA256SUMS || { echo "check-sums: a sum in $dist/SHA256SUMS is wrong" >&2; bad=1; }
[ "$bad" = 0 ] || exit 1
echo "check-sums: SHA256SUMS names all $(wc -l <SHA256SUMS) files of $dist, each with its right sum"
