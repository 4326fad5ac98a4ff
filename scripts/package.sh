#!/usr/bin/env bash
# Builds the packages from the release, ARM64 and Windows builds (run
# scripts/test.sh or configure and build those presets first) and checks what
# they hold: the man pages are clean, cmake --install gives a working tree, each
# .deb holds the program, the gzipped man page, the copyright file and the
# changelog and passes lintian, each ZIP holds one folder with nibhex.exe,
# README.txt, LICENSE.txt and the library (DLL, import and static libraries,
# header, CMake files), and every binary that a package holds is hardened
# (scripts/check-hardening.sh). BUILD_ROOT (default build) holds the preset
# folders. scripts/release.sh runs this and checks the other artifacts.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=${BUILD_ROOT:-build}

fail() { echo "package check failed: $*" >&2; exit 1; }
# shellcheck source=scripts/release-table.sh
. scripts/release-table.sh
native=$root/$(table_one targets preset ships=yes tests=native)

echo "== man pages"
for page in nibhex.1 nibhex.3; do
  warnings=$(groff -man -ww -z "$native/$page" 2>&1)
  [ -z "$warnings" ] || fail "groff: $page: $warnings"
  echo "groff -man -ww -z $page: clean"
done

echo "== cmake --install"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$native" --prefix "$prefix"
lists_hi "$prefix/bin/nibhex" || fail "installed nibhex does not run"
[ -f "$prefix/share/man/man1/nibhex.1" ] || fail "no man page installed"

# A .deb from a build folder: its files, its control fields, and lintian
# (Debian's own checks), where any error or warning fails.
check_deb() {
  local folder=$1 arch=$2
  (cd "$folder" && rm -f nibhex_*.deb && cpack -G DEB)
  deb=$(ls "$folder"/nibhex_*_"$arch".deb)
  contents=$(dpkg -c "$deb")
  echo "$contents"
  for path in ./usr/bin/nibhex ./usr/share/man/man1/nibhex.1.gz ./usr/share/doc/nibhex/copyright \
    ./usr/share/doc/nibhex/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
  done
  # The program alone: the library's files are the Debian source package's.
  ! grep -qE ' \./usr/(lib|include)/' <<<"$contents" || fail "$deb holds the library's files"
  info=$(dpkg -I "$deb")
  grep -E '^ (Package|Version|Architecture|Section|Depends|Maintainer):' <<<"$info"
  grep -qx ' Section: utils' <<<"$info" || fail "$deb is not in section utils"
  grep -qx " Architecture: $arch" <<<"$info" || fail "$deb is not for $arch"
  # A static program depends on nothing, so that the package installs on old
  # releases too; a dynamic one on the C library.
  if file -b "$folder/nibhex" | grep -qE 'static-pie linked|statically linked'; then
    ! grep -q '^ Depends:' <<<"$info" || fail "$deb has dependencies, though its program is static"
  else
    grep -qE '^ Depends: .*libc6 \(>= [0-9.]+\)' <<<"$info" || fail "$deb does not depend on libc6"
  fi
  lintian --fail-on error,warning "$deb" 2>/dev/null || fail "lintian: $(lintian "$deb" 2>/dev/null)"
  echo "lintian: no error, no warning"
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  bash scripts/check-hardening.sh "$unpacked/usr/bin/nibhex" "$folder/nibhex" || fail "$deb: binary not hardened"
  rm -rf "$unpacked"
}

for preset in $(table_field targets preset ships=yes system=linux); do
  debian_arch=$(table_one targets debian preset="$preset")
  cross=$(table_one targets cross preset="$preset")
  echo "== .deb, $debian_arch"
  check_deb "$root/$preset" "$debian_arch"
  # A cross-built dynamic program's libc6 version is stated, not derived:
  # it must cover the newest symbol version that the program uses.
  info=$(dpkg -I "$deb")
  if [ -n "$cross" ] && grep -q '^ Depends:' <<<"$info"; then
    needed=$("${cross}objdump" -T "$root/$preset/nibhex" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
    stated=$(sed -n 's/^ Depends: .*libc6 (>= \([0-9.]*\)).*/\1/p' <<<"$info")
    dpkg --compare-versions "$stated" ge "$needed" ||
      fail "$debian_arch .deb states libc6 >= $stated; the program needs $needed"
    echo "$debian_arch libc6 dependency: >= $stated covers GLIBC_$needed"
  fi
done

echo "== Windows ZIPs"
for preset in $(table_field targets preset ships=yes system=windows); do
  # A ZIP keeps each file's owner (its Unix extra field) and local time: the
  # same bytes, whoever and wherever, need root's and UTC's.
  (cd "$root/$preset" && rm -f nibhex-*.zip && TZ=UTC fakeroot cpack -G ZIP)
  zip=$(realpath "$(ls "$root/$preset"/nibhex-*.zip)")
  folder=$(basename "$zip" .zip)
  listing=$(cmake -E tar tf "$zip")
  echo "$zip: ${listing//$'\n'/ }"
  # One folder, named as the ZIP is, holding the program, its documents and
  # the library, and nothing else (in byte order, whatever the caller's locale).
  expected=(LICENSE.txt README.txt example.c include/ include/nibhex.h lib/ lib/cmake/ lib/cmake/nibhex/
    lib/cmake/nibhex/nibhexConfig.cmake lib/cmake/nibhex/nibhexConfigVersion.cmake
    lib/cmake/nibhex/nibhexTargets-release.cmake lib/cmake/nibhex/nibhexTargets.cmake lib/libnibhex.a
    lib/libnibhex.dll.a lib/nibhex.lib nibhex.dll nibhex.exe)
  [ "$(LC_ALL=C sort <<<"$listing" | tr '\n' ' ')" = "$(printf "$folder/%s " "${expected[@]}")" ] ||
    fail "$zip holds other than $folder/ with ${expected[*]}"
  readme=$root/$preset/README.txt
  awk 'length($0) > 81 { print FILENAME ": line " FNR " is over 80 characters"; bad = 1 } END { exit bad }' \
    "$readme" || fail "$readme is mis-wrapped"
  license=$root/$preset/LICENSE.txt
  [ "$(grep -c $'\r$' "$license")" = "$(wc -l <"$license")" ] || fail "$license: lines do not end in CR LF"
  unpacked=$(mktemp -d)
  (cd "$unpacked" && cmake -E tar xf "$zip")
  bash scripts/check-hardening.sh "$unpacked/$folder/nibhex.exe" "$root/$preset/nibhex.exe" || fail "$zip: exe not hardened"
  bash scripts/check-hardening.sh "$unpacked/$folder/nibhex.dll" "$root/$preset/nibhex.dll" || fail "$zip: DLL not hardened"
  rm -rf "$unpacked"
done
echo "packages: checked"
