#!/usr/bin/env bash
# Builds the packages from the release and Windows builds (run scripts/test.sh
# or configure and build those presets first) and checks what they hold: the
# man page is clean, cmake --install gives a working tree, the .deb holds the
# program and the gzipped man page, and each ZIP holds nibhex.exe and README.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package check failed: $*" >&2; exit 1; }

echo "== man page"
warnings=$(groff -man -ww -z build/release/nibhex.1 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
echo "groff -man -ww -z: clean"

echo "== cmake --install"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build/release --prefix "$prefix"
[ "$(printf 'Hi' | "$prefix/bin/nibhex")" = "$(printf '\tNIBHEX\t8496')" ] || fail "installed nibhex does not run"
[ -f "$prefix/share/man/man1/nibhex.1" ] || fail "no man page installed"

echo "== .deb"
(cd build/release && cpack -G DEB)
deb=$(ls build/release/nibhex_*_*.deb)
contents=$(dpkg -c "$deb")
echo "$contents"
for path in ./usr/bin/nibhex ./usr/share/man/man1/nibhex.1.gz; do
  grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done
info=$(dpkg -I "$deb")
grep -E '^ (Package|Version|Section|Depends|Maintainer):' <<<"$info"
grep -qx ' Section: utils' <<<"$info" || fail "$deb is not in section utils"

echo "== Windows ZIPs"
for preset in windows-x64 windows-x86; do
  (cd "build/$preset" && cpack -G ZIP)
  zip=$(ls build/"$preset"/nibhex-*.zip)
  listing=$(cmake -E tar tf "$zip")
  echo "$zip: $(echo $listing)"
  for name in nibhex.exe README.txt; do
    grep -qx "$name" <<<"$listing" || fail "$zip lacks $name"
  done
done
echo "packages: checked"
