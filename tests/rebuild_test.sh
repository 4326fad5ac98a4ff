#!/usr/bin/env bash
# A build tree makes a product of the project's CMake code anew when that
# code changes, as it does a compiled file when its source changes: the
# archive whose inside is made local (cmake/localize_archive.cmake), and
# nibhex.lib (from the .def that CMakeLists.txt writes). In a copy of the
# sources, built once, each file of that code is made newer in turn; the
# next build of the target must make the product again.
#   rebuild_test.sh <source> <target> <product, in the build folder> <code file>... -- [cmake option...]
set -euo pipefail
shopt -s inherit_errexit
source=$1 target=$2 product=$3
shift 3
codes=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do codes+=("$1") && shift; done
[ $# -gt 0 ] && shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The sources alone: not git's folder, npm's, the release's dist/, nor any
# build folder (one that holds a CMakeCache.txt, such as Debian's
# obj-<triplet>/ or build/<preset>/), where other tests write while this
# copies. A Debian source package or a tarball has no git to ask what it
# tracks; the same rule serves every tree.
mkdir "$work/src"
(cd "$source" && find . \( -name .git -o -name node_modules -o -path ./build -o -path ./dist \
  -o \( -type d -exec test -e '{}/CMakeCache.txt' \; \) \) -prune -o ! -type d -print0) >"$work/sources"
tar -C "$source" --null --no-recursion -T "$work/sources" -cf - | tar -xf - -C "$work/src"
cmake -S "$work/src" -B "$work/build" -DNIBHEX_BUILD_TESTS=OFF -DNIBHEX_BUILD_PYTHON=OFF "$@" >"$work/log" 2>&1 ||
  fail "configure: $(cat "$work/log")"
cmake --build "$work/build" --target "$target" -j 2 >"$work/log" 2>&1 || fail "build: $(tail -n 20 "$work/log")"
for code in "${codes[@]}"; do
  before=$(date -r "$work/build/$product" +%s.%N)
  touch "$work/src/$code"
  cmake --build "$work/build" --target "$target" -j 2 >"$work/log" 2>&1 || fail "build: $(tail -n 20 "$work/log")"
  [ "$(date -r "$work/build/$product" +%s.%N)" != "$before" ] || fail "$product was not made anew when $code changed"
  echo "$product: made anew when $code changed"
done
