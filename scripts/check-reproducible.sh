#!/usr/bin/env bash
# Checks that a release is reproducible: builds every artifact once more from
# a copy of the same sources in another folder, later, under another umask
# (077, or 022 where the first build's was 077), without the tests, and
# compares its SHA256SUMS with dist/'s (run scripts/release.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
dist=${DIST:-dist}
[ -f "$dist/SHA256SUMS" ] || { echo "check-reproducible: no $dist/SHA256SUMS; run scripts/release.sh first" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
# The sources as they stand (tracked, and new ones not ignored), in a folder
# of another name.
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"
cp -a .git "$copy/.git"  # which files are tracked: the source tarball holds those
# The web page's check drives Chromium with the playwright-core installed here.
[ ! -d tests/browser/node_modules ] || ln -s "$PWD/tests/browser/node_modules" "$copy/tests/browser/node_modules"
other_umask=0077
[ "$(umask)" != 0077 ] || other_umask=0022
if ! (cd "$copy" && umask "$other_umask" && BUILD_ROOT="$copy/build" DIST="$copy/dist" bash scripts/release.sh) \
  >"$copy/log" 2>&1; then
  tail -n 40 "$copy/log" >&2
  echo "check-reproducible: the second build failed" >&2
  exit 1
fi
if ! diff "$dist/SHA256SUMS" "$copy/dist/SHA256SUMS"; then
  echo "check-reproducible: the second build's artifacts differ (above: < first, > second)" >&2
  exit 1
fi
echo "reproducible: a second build in $copy, under umask $other_umask, gave the same" \
  "$(wc -l <"$dist/SHA256SUMS") files, byte for byte:"
cat "$copy/dist/SHA256SUMS"
