#!/usr/bin/env bash
# Builds nibhex and runs every test: each preset's build and tests (native,
# also under memcheck; ASan and UBSan; ARM64 under qemu; both Windows builds
# under Wine, 32-bit through qemu-i386 where the kernel runs no 32-bit
# programs; WebAssembly under Node.js and Chromium), the Go package and the
# Rust crates (scripts/go.sh, scripts/rust.sh), the release checks'
# fixtures, the whole release (scripts/release.sh, into dist/: as root with
# each Debian suite's packages and wheels, scripts/check-suite.sh) and a
# second build of it that must give the same bytes; static analysis, and each fuzz target for FUZZ_SECONDS (default 60).
# Installs missing packages first when run as root.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=scripts/release-table.sh
. scripts/release-table.sh

# Everything that scripts/install-deps.sh installs, or it is run first.
if ! bash scripts/install-deps.sh --check; then
  if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
  else
    echo "missing build or test tools, or 32-bit programs do not run (32-bit Wine needs them):" \
      "run 'sudo bash scripts/install-deps.sh' first" >&2
    exit 1
  fi
fi

# Every tool is installed, so a part of the build or its tests that finds
# one missing fails rather than being left out (CMake's nibhex_missing,
# tests/python/conftest.py).
export NIBHEX_ALL_TESTS=1
# And the release is made whole (as root, its roots too).
unset NIBHEX_RELEASE_ROOTS

# Everything is built as a release is, stamped with the commit's time, so
# that the packages checked here are the release's to the byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
times=()
# Runs one stage and notes how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$(printf '%-28s %4d s' "$name" $((SECONDS - start)))")
}
preset_stage() {
  local preset=$1
  echo "== $preset: build and test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j 2
  ctest --preset "$preset" | tee "$log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")))
}
for preset in $(table_field targets preset); do
  stage "$preset" preset_stage "$preset"
done

# The Go package and the Rust crates, over the release preset's library.
stage "Go package" bash scripts/go.sh
if why=$(bash scripts/rust.sh --toolchain 2>&1); then
  stage "Rust crates" bash scripts/rust.sh
elif [ "$(id -u)" = 0 ]; then
  echo "== Rust crates: $why here; tested with Debian 13's cargo in its root below"
else
  echo "the Rust crates: $why: install one with rustup, or run as root to test them in a Debian 13 root" >&2
  exit 1
fi
stage "release checks, fixtures" bash tests/release_checks_test.sh
stage "scripts' checks, fixtures" bash tests/scripts_test.sh
# The whole release (as root, each Debian suite's packages and wheels too,
# made in roots that wait mostly on the network and dpkg), and beside the
# roots a second build of it, which mostly compiles and must give the same bytes.
stage "release, a second build beside" bash scripts/release.sh --beside bash scripts/check-reproducible.sh
stage "static analysis" bash scripts/lint.sh
stage "fuzzing" bash scripts/fuzz.sh

echo "== all presets, release artifacts, static analysis and fuzzing done"
printf '%s\n' "${times[@]}"
# The kernels that this CPU lacks the instructions for, which no test ran.
build/release/tests/kernels_not_run
echo "tests: $passed passed, 0 failed"
