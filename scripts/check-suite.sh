#!/usr/bin/env bash
# Builds the release's source tarball (run scripts/release.sh first) in a
# minimal root of a Debian suite, with that suite's compilers, CMake and
# GoogleTest, and runs its native tests there, the Python module's under each
# CPython that the suite ships (its python3.N-dev packages): an early warning
# of what the next Debian brings. The test command runs it for sid. With
# WHEELS, the Python wheels of the suite's CPythons are built and tested
# there too, and left in that folder (scripts/debian-root.sh: root_wheels).
#
#   bash scripts/check-suite.sh SUITE [folder to keep the root in, made or reused]
#
# Run as root (debootstrap, chroot); takes minutes and Debian's package mirror.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
fail() { echo "check-suite: $*" >&2; exit 1; }
suite=${1:-}
[ -n "$suite" ] || fail "usage: bash scripts/check-suite.sh SUITE [folder to keep the root in]"
[ "$(id -u)" = 0 ] || fail "needs root (debootstrap and chroot)"
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tarball=dist/nibhex-$version.tar.gz
[ -f "$tarball" ] || fail "no $tarball: run scripts/release.sh first"
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh

root=${2:-$(mktemp -d -p /var/tmp "nibhex-$suite.XXXXXX")}
keep=${2:-}
cleanup() {
  if root_umount "$root" && [ -z "$keep" ]; then rm -rf --one-file-system "$root"; fi
}
trap cleanup EXIT

echo "== a minimal $suite root"
root_make "$suite" "$root" || fail "no $suite root"
root_mount "$root"
root_run "$root" apt-get update -q >/dev/null
root_run "$root" apt-get install -y -q --no-install-recommends python3 >/dev/null
# Every CPython that the suite supports (py3versions: those its packages are built for).
pythons=$(root_run "$root" py3versions --supported --version | tr ' ' '\n' | sort -V | tr '\n' ' ')
[ -n "$pythons" ] || fail "$suite supports no CPython"
dev_packages=()
for python in $pythons; do dev_packages+=("python$python-dev"); done
root_run "$root" apt-get install -y -q --no-install-recommends g++ cmake make libgtest-dev googletest pkgconf \
  groff-base file python3-pytest python3-hypothesis python3-numpy "${dev_packages[@]}" >"$root.install.log" 2>&1 ||
  { tail -n 30 "$root.install.log"; fail "the build's packages do not install on $suite"; }
rm -f "$root.install.log"
echo "$suite: $(root_run "$root" g++ --version | head -n 1); $(root_run "$root" cmake --version | head -n 1);" \
  "CPython $pythons"

rm -rf "$root/build" && mkdir -p "$root/build"
tar -xzf "$tarball" -C "$root/build"
source_dir=/build/nibhex-$version
# The suite's own python3 first, with every test; then each other CPython
# with the Python module's tests alone (and only what they need built).
default=$(root_run "$root" python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
for python in $default $pythons; do
  if [ "$python" = "$default" ] && [ -d "$root/build/python$python" ]; then continue; fi
  echo "== $suite, CPython $python"
  only=""
  [ "$python" = "$default" ] || only=python_module
  # shellcheck disable=SC2016 # expanded by the root's shell
  root_run "$root" sh -c 'cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DNIBHEX_MEMCHECK=OFF \
    -DPython3_EXECUTABLE="/usr/bin/python$3" >/dev/null &&
    cmake --build "$2" -j 2 ${4:+--target nibhex nibhex_python} >/dev/null 2>"$2.warnings" &&
    ctest --test-dir "$2" -j 2 --output-on-failure ${4:+-R "^$4\$"}' sh "$source_dir" "/build/python$python" \
    "$python" "$only" >"$root/build/python$python.log" 2>&1 ||
    { tail -n 40 "$root/build/python$python.log"; fail "$suite, CPython $python: the build or its tests failed"; }
  # The build's warnings are findings too: each compiler's own.
  if grep -q 'warning:' "$root/build/python$python.warnings"; then
    cat "$root/build/python$python.warnings"
    fail "$suite: the build warns"
  fi
  grep -E 'tests passed' "$root/build/python$python.log" | tail -n 1
  grep -q "python_module .*Passed" "$root/build/python$python.log" ||
    fail "$suite, CPython $python: the Python module's tests did not run"
done
if [ -n "${WHEELS:-}" ]; then
  echo "== $suite: the Python wheels of its CPythons"
  root_wheels "$root" "dist/python/nibhex-$version.tar.gz" build/release/nibhex "$WHEELS" \
    dist/python/nibhex-"$version"-cp311-abi3-manylinux_*_x86_64.whl || fail "$suite: the Python wheels"
fi
echo "check-suite: $suite: passed in $((SECONDS - start)) s: the native tests, and the Python module's on CPython $pythons"
