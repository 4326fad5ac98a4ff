#!/usr/bin/env bash
# Proves the Debian source package the way Debian's own builders would: from
# the release's source tarball (run scripts/release.sh first) and debian/,
#  1. dpkg-source -b makes nibhex_<version>-<revision>.dsc;
#  2. a clean minimal root of the suite given (debootstrap --variant=minbase,
#     then build-essential and the declared Build-Depends alone) builds it
#     with dpkg-buildpackage, tests included;
#  3. a second build in another folder gives the same .debs (nibhex,
#     libnibhex1, libnibhex-dev, python3-nibhex), byte for byte;
#  4. that suite's lintian, in the build's root, checks the .dsc, the
#     .changes and the .debs: no error and no warning (the info and pedantic
#     tags that remain are printed);
#  5. the autopkgtests run against the built packages, in a second minimal
#     root that holds none of the build's packages, so that each test gets
#     only what the packages and the tests declare: the program's listings,
#     and C and C++ programs built against the library.
# The packages are versioned for the suite as Debian versions a backport:
# 1.4.0-1~bpo12+1 for bookworm, 1.4.0-1~bpo13+1 for trixie, which sort below
# the plain 1.4.0-1 and each suite's below the next's, so that an upgrade of
# the system upgrades them too. The entry that says so is added to the copy
# of debian/changelog that is built.
# Run as root; takes minutes and Debian's package mirror (the roots are
# downloaded). scripts/test.sh runs it for each suite with SECOND_BUILD=0,
# which leaves out step 3 (the release's own artifacts are built twice and
# compared there). With DEBS, the .debs are copied into that folder; with
# WHEELS, the Python wheels of the suite's CPythons are built and tested in
# the build's root, and left in that folder (scripts/debian-root.sh:
# root_wheels).
#
#   bash scripts/check-debian-source.sh bookworm|trixie [folder to keep the roots in, made or reused]
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

fail() { echo "check-debian-source: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[ "${debian_version%-*}" = "$version" ] || fail "debian/changelog is at $debian_version, the program at $version"
suite=${1:-}
case $suite in
  bookworm) release=12 ;;
  trixie) release=13 ;;
  *) fail "usage: bash scripts/check-debian-source.sh bookworm|trixie [folder to keep the roots in]" ;;
esac
debian_version=$debian_version~bpo$release+1
tarball=dist/nibhex-$version.tar.gz
[ -f "$tarball" ] || fail "no $tarball: run scripts/release.sh first"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh

root=${2:-$(mktemp -d -p /var/tmp "nibhex-debian-$suite.XXXXXX")}
keep=${2:-}
mkdir -p "$root"
cleanup() {
  for r in "$root" "$root.tests" "$root.minbase"; do
    if root_umount "$r" && { [ -z "$keep" ] || [ "$r" = "$root.tests" ]; }; then rm -rf --one-file-system "$r"; fi
  done
}
trap cleanup EXIT
# The build's root and the autopkgtests' are copies of one minimal root, kept
# beside them: the tests' is made anew from it each run, the build's once
# (its build dependencies fill it).
minbase=$root.minbase
root_make "$suite" "$minbase" || fail "no minimal $suite root"
[ -f "$root/etc/debian_version" ] || { rm -rf "$root" && cp -a "$minbase" "$root"; }
test_root=$root.tests
rm -rf "$test_root"
cp -a "$minbase" "$test_root"

echo "== 1. dpkg-source -b"
out=$root/work
rm -rf "$out"
mkdir -p "$out/src"
cp "$tarball" "$out/src/nibhex_$version.orig.tar.gz"
tar -xzf "$tarball" -C "$out/src"
cp -a debian "$out/src/nibhex-$version/debian"
# Dated as the commit (SOURCE_DATE_EPOCH), or a second after the entry below
# it where that is later: a new entry must be newer.
below=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
when=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
[ "$when" -gt "$below" ] || when=$((below + 1))
{
  printf 'nibhex (%s) %s-backports; urgency=medium\n\n  * Built for Debian %s (%s).\n\n' \
    "$debian_version" "$suite" "$release" "$suite"
  printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Maintainer)" "$(LC_ALL=C date -u -R -d "@$when")"
  cat debian/changelog
} >"$out/src/nibhex-$version/debian/changelog"
(cd "$out/src" && dpkg-source -b "nibhex-$version") >/dev/null
dsc=nibhex_$debian_version.dsc
(cd "$out/src" && ls -l "nibhex_$version.orig.tar.gz" nibhex_"$debian_version".debian.tar.* "$dsc")

echo "== 2. build in a clean minbase $suite root"
root_mount "$root"
in_root() { root_run "$root" "$@"; }
in_root apt-get update -q >/dev/null
in_root apt-get install -y -q --no-install-recommends build-essential lintian >/dev/null
in_root apt-get build-dep -y -q "/work/src/$dsc" >/dev/null
echo "build dependencies: $(in_root apt-get build-dep -s "/work/src/$dsc" 2>/dev/null | grep -c '^Inst ') still to install"

build() {  # build <folder>: unpacks the source package there and builds source and binary
  local dir=$1
  rm -rf "$root$dir"
  mkdir -p "$root$dir"
  cp "$out/src/$dsc" "$out/src/nibhex_$version.orig.tar.gz" "$out/src/nibhex_$debian_version".debian.tar.* "$root$dir/"
  in_root sh -c "cd $dir && dpkg-source -x $dsc nibhex >/dev/null && cd nibhex && \
    DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc" >"$root$dir.log" 2>&1 ||
    { tail -n 40 "$root$dir.log"; fail "dpkg-buildpackage failed in $dir"; }
}
build /build/first
grep -E 'tests passed|tests failed' "$root/build/first.log" | tail -n 1
arch=$(dpkg --print-architecture)
# The program, the shared library, its development files and the Python module.
debs=("nibhex_${debian_version}_$arch.deb" "libnibhex1_${debian_version}_$arch.deb"
  "libnibhex-dev_${debian_version}_$arch.deb" "python3-nibhex_${debian_version}_$arch.deb")
changes=nibhex_${debian_version}_$arch.changes
for deb in "${debs[@]}"; do
  dpkg-deb -c "$root/build/first/$deb"
  dpkg-deb -f "$root/build/first/$deb" Package Version Architecture Multi-Arch Depends Section Priority
done

if [ "${SECOND_BUILD:-1}" = 1 ]; then
  echo "== 3. a second build, in another folder"
  build /srv/second-build
  for deb in "${debs[@]}"; do
    sha256sum "$root/build/first/$deb" "$root/srv/second-build/$deb"
    cmp -s "$root/build/first/$deb" "$root/srv/second-build/$deb" || fail "the two builds' $deb differ"
  done
else
  echo "== 3. a second build: left out (SECOND_BUILD=0)"
fi
# shellcheck disable=SC2016 # dpkg-query's own field
echo "== 4. lintian of $suite: $(in_root dpkg-query -W -f '${Version}' lintian)"
lintian_out=$(in_root sh -c "cd /build/first && lintian --fail-on error,warning --display-info --pedantic \
  $dsc $changes ${debs[*]}" 2>&1) || { echo "$lintian_out"; fail "lintian found errors or warnings"; }
echo "${lintian_out:-no tags at all}"
# An override that nothing needs any more hides the next real finding.
! grep -q 'unused-override' <<<"$lintian_out" || fail "lintian: an override that no tag uses"

echo "== 5. autopkgtest, in a minimal root without the build's packages"
root_mount "$test_root"
in_test_root() { root_run "$test_root" "$@"; }
rm -rf "$test_root/build" && mkdir -p "$test_root/build"
cp "${debs[@]/#/$root/build/first/}" "$test_root/build/"
cp -a "$root/build/first/nibhex" "$test_root/build/source"
in_test_root apt-get update -q >/dev/null
in_test_root apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
for tool in gcc pkg-config cmake; do
  ! in_test_root sh -c "command -v $tool" >/dev/null || fail "the tests' root already has $tool"
done
in_test_root sh -c "cd /build && autopkgtest --no-built-binaries $(printf './%s ' "${debs[@]}")source/ -- null" \
  >"$root/build/autopkgtest.log" 2>&1 || { tail -n 40 "$root/build/autopkgtest.log"; fail "the autopkgtest failed"; }
grep -E '^nibhex: |^(listing|library|python) +PASS' "$root/build/autopkgtest.log" | sort -u
grep -qE '^listing +PASS' "$root/build/autopkgtest.log" || fail "the program's autopkgtest did not pass"
grep -qE '^library +PASS' "$root/build/autopkgtest.log" || fail "the library's autopkgtest did not pass"
grep -qE '^python +PASS' "$root/build/autopkgtest.log" || fail "the Python module's autopkgtest did not pass"

if [ -n "${WHEELS:-}" ]; then
  echo "== 6. the Python wheels of $suite's CPythons, in the build's root"
  root_wheels "$root" "dist/python/nibhex-$version.tar.gz" build/release/nibhex "$WHEELS" \
    dist/python/nibhex-"$version"-cp311-abi3-manylinux_*_x86_64.whl || fail "$suite: the Python wheels"
fi
if [ -n "${DEBS:-}" ]; then
  mkdir -p "$DEBS"
  cp "${debs[@]/#/$root/build/first/}" "$DEBS/"
fi
if [ "${SECOND_BUILD:-1}" = 1 ]; then
  echo "check-debian-source: $suite: passed in $((SECONDS - start)) s; both builds gave the same ${debs[*]}"
else
  echo "check-debian-source: $suite: passed in $((SECONDS - start)) s (one build): ${debs[*]}"
fi
