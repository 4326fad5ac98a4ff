#!/usr/bin/env bash
# Builds and tests the release's source tarball (run scripts/release.sh
# first) in minimal roots of a Debian suite (scripts/debian-root.sh), as that
# suite's builders and users would:
# - a stable suite (bookworm, trixie): the Debian source package from the
#   tarball and debian/, versioned as Debian versions a backport
#   (1.7.0-1~bpo12+1, ~bpo13+1: below a plain 1.7.0-1, each suite's below
#   the next's, so that a system's upgrade upgrades them), built with
#   build-essential and its Build-Depends alone, tests included; built again
#   in another folder to the same .debs (SECOND_BUILD=0 leaves that out:
#   the test command compares its own two builds); linted by the suite's
#   lintian (no error, no warning, no unused override); autopkgtested in a
#   second root without the build's packages, so that each test gets only
#   what it declares. With DEBS, the .debs are copied into that folder.
# - any other (sid): the native tests, the Python module's under each
#   CPython that the suite supports: an early warning of the next Debian.
# With WHEELS, the Python wheels of the suite's CPythons are built and
# tested in the build's root too, and left in that folder (root_wheels).
# --deb: the release's static .deb installed with dpkg, run, and its man
# page found (for an old suite: bullseye, say). --ci: a fresh clone of HEAD
# and `bash .ci/run` as root, CI=true, no standard input, as on a new
# contributor's machine: everything the tests need must come from the
# project's own scripts (an hour and a few GB; left out of CI). The root
# trusts what this machine trusts (its CA bundle, for a TLS proxy).
#
#   bash scripts/check-suite.sh SUITE [--deb|--ci] [folder to keep the roots in, made or reused]
#
# Run as root (debootstrap, chroot); takes minutes and Debian's mirror.
# DIST (default dist) and BUILD_ROOT (default build) are the release's, as
# scripts/release.sh names them.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
start=$SECONDS
fail() { echo "check-suite: $*" >&2; exit 1; }
suite=${1:-} mode=""
case ${2:-} in --deb | --ci) mode=$2 && shift ;; esac
[ -n "$suite" ] || fail "usage: bash scripts/check-suite.sh SUITE [--deb|--ci] [folder to keep the roots in]"
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dist=${DIST:-dist}
tarball=$dist/nibhex-$version.tar.gz
[ "$mode" = --ci ] || [ -f "$tarball" ] || fail "no $tarball: run scripts/release.sh first"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
# shellcheck source=scripts/release-table.sh
. scripts/release-table.sh

root=${2:-$(mktemp -d -p /var/tmp "nibhex-$suite${mode#--}.XXXXXX")}
keep=${2:-}
mkdir -p "$root"
# root_umount is a test: whether nothing is mounted in the folder any more.
cleanup() {
  for r in "$root" "$root.tests" "$root.tests.base" "$root.minbase"; do
    if root_umount "$r" && { [ -z "$keep" ] || [ "${r%.base}" = "$root.tests" ]; }; then rm -rf --one-file-system "$r"; fi
  done
}
trap cleanup EXIT
# The build's root and the autopkgtests' are copies of one minimal root, kept
# beside them: the tests' is made anew from it each run, the build's once
# (its packages fill it).
# Each of debian-root.sh's functions as a command of its own: under || set
# -e would not end it at a failed step.
root_make "$suite" "$root.minbase"
if [ ! -f "$root/etc/debian_version" ]; then
  rm -rf "$root"
  cp -a "$root.minbase" "$root"
fi
root_mount "$root"
in_root() { root_run "$root" "$@"; }
in_root apt-get update -q >/dev/null
# shellcheck source=/dev/null # the root's own
release=$(. "$root/etc/os-release" && echo "${VERSION_ID:-}")  # none in sid

debian_packages() {
  local debian_version below when dsc arch changes deb lintian_out test_root=$root.tests tests test passed
  debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
  [ "${debian_version%-*}" = "$version" ] || fail "debian/changelog is at $debian_version, the program at $version"
  debian_version=$debian_version~bpo$release+1
  echo "== 1. dpkg-source -b"
  out=$root/work
  rm -rf "$out"
  mkdir -p "$out/src"
  cp "$tarball" "$out/src/nibhex_$version.orig.tar.gz"
  tar -xzf "$tarball" -C "$out/src"
  cp -a debian "$out/src/nibhex-$version/debian"
  # Dated as the commit, or a second after the entry below it where that is
  # later: a new entry must be newer.
  below=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  when=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
  [ "$when" -gt "$below" ] || when=$((below + 1))
  {
    printf 'nibhex (%s) %s-backports; urgency=medium\n\n  * Built for Debian %s (%s).\n\n' \
      "$debian_version" "$suite" "$release" "$suite"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Maintainer)" \
      "$(LC_ALL=C date -u -R -d "@$when")"
    cat debian/changelog
  } >"$out/src/nibhex-$version/debian/changelog"
  (cd "$out/src" && dpkg-source -b "nibhex-$version") >/dev/null
  dsc=nibhex_$debian_version.dsc
  (cd "$out/src" && ls -l "nibhex_$version.orig.tar.gz" nibhex_"$debian_version".debian.tar.* "$dsc")

  echo "== 2. build in a clean minbase $suite root"
  in_root apt-get install -y -q --no-install-recommends build-essential lintian >/dev/null
  in_root apt-get build-dep -y -q "/work/src/$dsc" >/dev/null
  builds=(/build/first)
  [ "${SECOND_BUILD:-1}" = 0 ] || builds+=(/srv/second-build)
  for dir in "${builds[@]}"; do
    rm -rf "$root$dir"
    mkdir -p "$root$dir"
    cp "$out/src/$dsc" "$out/src/nibhex_$version.orig.tar.gz" "$out/src/nibhex_$debian_version".debian.tar.* \
      "$root$dir/"
    in_root sh -c "cd $dir && dpkg-source -x $dsc nibhex >/dev/null && cd nibhex && \
      DEB_BUILD_OPTIONS=parallel=2 dpkg-buildpackage -us -uc" >"$root$dir.log" 2>&1 ||
      { tail -n 40 "$root$dir.log"; fail "dpkg-buildpackage failed in $dir"; }
    grep -E 'tests passed|tests failed' "$root$dir.log" | tail -n 1
  done
  arch=$(dpkg --print-architecture)
  debs=("nibhex_${debian_version}_$arch.deb" "libnibhex1_${debian_version}_$arch.deb"
    "libnibhex-dev_${debian_version}_$arch.deb" "python3-nibhex_${debian_version}_$arch.deb")
  changes=nibhex_${debian_version}_$arch.changes
  for deb in "${debs[@]}"; do
    dpkg-deb -c "$root/build/first/$deb"
    dpkg-deb -f "$root/build/first/$deb" Package Version Architecture Multi-Arch Depends Section Priority
    [ "${#builds[@]}" = 1 ] || cmp "$root/build/first/$deb" "$root/srv/second-build/$deb" ||
      fail "the two builds' $deb differ"
  done
  echo "== 3. the builds' .debs: ${#builds[@]} build(s), the same bytes"

  # shellcheck disable=SC2016 # dpkg-query's own field
  echo "== 4. lintian of $suite: $(in_root dpkg-query -W -f '${Version}' lintian)"
  lintian_out=$(in_root sh -c "cd /build/first && lintian --fail-on error,warning --display-info --pedantic \
    $dsc $changes ${debs[*]}" 2>&1) || { echo "$lintian_out"; fail "lintian found errors or warnings"; }
  echo "${lintian_out:-no tags at all}"
  # An override that nothing needs any more hides the next real finding.
  ! grep -q 'unused-override' <<<"$lintian_out" || fail "lintian: an override that no tag uses"

  # As Debian's CI runs them: each test on a testbed of its own, which holds
  # what that test declares alone.
  echo "== 5. autopkgtest, each test in a minimal root of its own, without the build's packages"
  root_umount "$test_root.base" || fail "$test_root.base is still mounted"
  rm -rf --one-file-system "$test_root.base"
  cp -a "$root.minbase" "$test_root.base"
  root_mount "$test_root.base"
  root_run "$test_root.base" apt-get update -q >/dev/null
  root_run "$test_root.base" apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
  for tool in gcc pkg-config cmake nibhex; do
    ! root_run "$test_root.base" sh -c "command -v $tool" >/dev/null || fail "the tests' root already has $tool"
  done
  # What the base root holds, which each test's root must hold before its test.
  # shellcheck disable=SC2016 # dpkg-query's own fields
  root_run "$test_root.base" dpkg-query -W -f '${Package} ${Version}\n' >"$root/build/autopkgtest-base-packages"
  root_umount "$test_root.base" || fail "$test_root.base is still mounted"
  mkdir -p "$test_root.base/build"
  cp "${debs[@]/#/$root/build/first/}" "$test_root.base/build/"
  cp -a "$root/build/first/nibhex" "$test_root.base/build/source"
  # Every test that debian/tests/control names, each alone on a copy of the
  # base root, so that a Depends missing from one test is not made up for
  # by another's.
  tests=$(autopkgtest_names "$root/build/first/nibhex/debian/tests/control")
  [ -n "$tests" ] || fail "debian/tests/control names no test"
  passed=()
  for test in $tests; do
    root_umount "$test_root" || fail "$test_root is still mounted"
    rm -rf --one-file-system "$test_root"
    cp -a "$test_root.base" "$test_root"
    root_mount "$test_root"
    # shellcheck disable=SC2016 # dpkg-query's own fields
    root_run "$test_root" dpkg-query -W -f '${Package} ${Version}\n' | cmp -s - "$root/build/autopkgtest-base-packages" ||
      fail "the autopkgtest '$test' would run on a root that holds other packages than the base root"
    root_run "$test_root" sh -c "cd /build && autopkgtest --no-built-binaries --test-name=$test \
      $(printf './%s ' "${debs[@]}")source/ -- null" >"$root/build/autopkgtest-$test.log" 2>&1 ||
      { tail -n 40 "$root/build/autopkgtest-$test.log"; fail "the autopkgtest '$test'"; }
    autopkgtest_passed "$test" "$root/build/autopkgtest-$test.log"
    echo "$test PASS, on a root of its own"
    passed+=("$test")
  done
  [ "$(printf '%s\n' "${passed[@]}")" = "$tests" ] ||
    fail "autopkgtests passed: ${passed[*]}; debian/tests/control names: ${tests//$'\n'/ }"
  if [ -n "${DEBS:-}" ]; then
    mkdir -p "$DEBS"
    cp "${debs[@]/#/$root/build/first/}" "$DEBS/"
  fi
  said="${#builds[@]} build(s) of ${debs[*]}"
}

native_tests() {
  local pythons python default only dev_packages=()
  in_root apt-get install -y -q --no-install-recommends python3 >/dev/null
  # Every CPython that the suite supports (py3versions: those its packages are built for).
  pythons=$(in_root py3versions --supported --version | tr ' ' '\n' | sort -V | tr '\n' ' ')
  [ -n "$pythons" ] || fail "$suite supports no CPython"
  for python in $pythons; do dev_packages+=("python$python-dev"); done
  in_root apt-get install -y -q --no-install-recommends g++ cmake make libgtest-dev googletest pkgconf groff-base \
    file python3-pytest python3-hypothesis python3-numpy "${dev_packages[@]}" >"$root.install.log" 2>&1 ||
    { tail -n 30 "$root.install.log"; fail "the build's packages do not install on $suite"; }
  rm -f "$root.install.log"
  echo "$suite: $(in_root g++ --version | head -n 1); $(in_root cmake --version | head -n 1); CPython $pythons"
  rm -rf "$root/build"
  mkdir -p "$root/build"
  tar -xzf "$tarball" -C "$root/build"
  # The suite's own python3 first, with every test; then each other CPython
  # with the Python module's tests alone (and only what they need built).
  default=$(in_root python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
  for python in $default $pythons; do
    if [ "$python" = "$default" ] && [ -d "$root/build/python$python" ]; then continue; fi
    echo "== $suite, CPython $python"
    only=""
    [ "$python" = "$default" ] || only=python_module
    # shellcheck disable=SC2016 # expanded by the root's shell
    in_root sh -c 'cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DNIBHEX_MEMCHECK=OFF \
      -DPython3_EXECUTABLE="/usr/bin/python$3" >/dev/null &&
      cmake --build "$2" -j 2 ${4:+--target nibhex nibhex_python} >/dev/null 2>"$2.warnings" &&
      ctest --test-dir "$2" -j 2 --output-on-failure ${4:+-R "^$4\$"}' sh "/build/nibhex-$version" \
      "/build/python$python" "$python" "$only" >"$root/build/python$python.log" 2>&1 ||
      { tail -n 40 "$root/build/python$python.log"; fail "$suite, CPython $python: the build or its tests failed"; }
    # The build's warnings are findings too: each compiler's own.
    ! grep -q 'warning:' "$root/build/python$python.warnings" ||
      { cat "$root/build/python$python.warnings"; fail "$suite: the build warns"; }
    grep -E 'tests passed' "$root/build/python$python.log" | tail -n 1
    grep -q "python_module .*Passed" "$root/build/python$python.log" ||
      fail "$suite, CPython $python: the Python module's tests did not run"
  done
  said="the native tests, and the Python module's on CPython $pythons"
}

# The Rust crates and the Go package with the suite's own cargo, rustc and
# Go (Debian 13's are the oldest that they declare), in the build's root,
# over the library built there from the tarball: the crates' checks but the
# linters (scripts/rust.sh --msrv), Go's vet and tests with cgo and without.
# Crates come from crates.io, trusted as this machine trusts it.
toolchains() {
  local dir=/build/toolchains/nibhex-$version
  in_root apt-get install -y -q --no-install-recommends cargo rustc golang-go g++ cmake make pkgconf file \
    ca-certificates >"$root.toolchains.log" 2>&1 ||
    { tail -n 30 "$root.toolchains.log"; fail "cargo, rustc and Go do not install on $suite"; }
  echo "$suite: $(in_root rustc --version); $(in_root go version)"
  rm -rf "$root/build/toolchains"
  mkdir -p "$root/build/toolchains"
  tar -xzf "$tarball" -C "$root/build/toolchains"
  cp "${SSL_CERT_FILE:-/etc/ssl/certs/ca-certificates.crt}" "$root/build/toolchains/ca-certificates.crt"
  # shellcheck disable=SC2016 # expanded by the root's shell
  in_root env CARGO_HTTP_CAINFO=/build/toolchains/ca-certificates.crt GOPROXY=off GOTOOLCHAIN=local \
    GOFLAGS=-buildvcs=false sh -ec 'cd "$1"
      cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DNIBHEX_BUILD_TESTS=OFF -DNIBHEX_BUILD_PYTHON=OFF >/dev/null
      cmake --build build/release -j 2 >/dev/null
      bash scripts/rust.sh --msrv
      cd go
      NIBHEX_PROGRAM=$1/build/release/nibhex
      export NIBHEX_PROGRAM
      go vet ./...
      go test -count=1 -timeout 300s ./...
      CGO_ENABLED=0 go test -count=1 -timeout 300s ./...' sh "$dir" >>"$root.toolchains.log" 2>&1 ||
    { tail -n 40 "$root.toolchains.log"; fail "$suite: the Rust crates or the Go package with its own toolchains"; }
  grep -E '^(ok|test result:)' "$root.toolchains.log" | tail -n 4
  # The crates as this suite's cargo packs them, for a release made where
  # no cargo of their version is to be had.
  if [ -n "${DEBS:-}" ]; then
    mkdir -p "$DEBS"
    cp "$root$dir/rust/target/package/nibhex-sys-$version.crate" "$root$dir/rust/target/package/nibhex-$version.crate" \
      "$DEBS/"
  fi
  rm -f "$root.toolchains.log"
  said="$said; the Rust crates and the Go package with its own cargo, rustc and Go"
}

ci_run() {
  local status=0
  in_root apt-get install -y -q --no-install-recommends git >/dev/null
  cp /etc/ssl/certs/ca-certificates.crt "$root/etc/host-ca-certificates.crt"
  rm -rf "$root/root/nibhex"
  git clone --quiet --no-hardlinks "$PWD" "$root/root/nibhex"
  echo "== bash .ci/run in a fresh clone of $(git rev-parse --short HEAD), as root, CI=true"
  in_root CI=true NODE_EXTRA_CA_CERTS=/etc/host-ca-certificates.crt PIP_CERT=/etc/host-ca-certificates.crt \
    SSL_CERT_FILE=/etc/host-ca-certificates.crt CARGO_HTTP_CAINFO=/etc/host-ca-certificates.crt \
    bash -c 'cd /root/nibhex && bash .ci/run' </dev/null >"$root.ci.log" 2>&1 || status=$?
  tail -n 25 "$root.ci.log"
  [ "$status" = 0 ] || { keep=1; fail ".ci/run failed with status $status; log: $root.ci.log; root kept: $root"; }
  said=".ci/run passes on a fresh minbase Debian $suite; log: $root.ci.log"
}

deb_install() {
  local deb got
  deb=$(ls "$dist/nibhex_${version}_$(table_one targets debian ships=yes tests=native).deb")
  in_root apt-get install -y -q --no-install-recommends man-db >/dev/null
  echo "glibc: $(in_root ldd --version | head -n 1)"
  cp "$deb" "$root/tmp/"
  in_root dpkg -i "/tmp/$(basename "$deb")" || fail "dpkg -i failed on $suite"
  lists_hi in_root nibhex || fail "nibhex does not list as it should on $suite"
  in_root env MANPAGER=cat man nibhex 2>/dev/null | grep -q 'list bytes as NIBHEX text' ||
    fail "man does not find nibhex(1) on $suite"
  said="$(basename "$deb") installs, runs and has its man page"
}

case $mode in
  --ci) ci_run ;;
  --deb) deb_install ;;
  *) if [ -n "$release" ]; then debian_packages; else native_tests; fi
     if [ "$suite" = trixie ]; then toolchains; fi ;;
esac
if [ -z "$mode" ] && [ -n "${WHEELS:-}" ]; then
  echo "== $suite: the Python wheels of its CPythons, in the build's root"
  host=$(table_one targets preset ships=yes tests=native)
  root_wheels "$suite" "$root" "$dist/python/nibhex-$version.tar.gz" "${BUILD_ROOT:-build}/$host/nibhex" "$WHEELS" \
    "$dist/python/nibhex-$version"-cp311-abi3-manylinux_*_"$(table_one targets arch preset="$host")".whl
fi
echo "check-suite: $suite: passed in $((SECONDS - start)) s: $said"
