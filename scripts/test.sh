#!/usr/bin/env bash
# Builds nibhex and runs every test: each preset's build and tests (native,
# also under memcheck; ASan and UBSan; ARM64 under qemu; both Windows builds
# under Wine, 32-bit through qemu-i386 where the kernel runs no 32-bit
# programs; WebAssembly under Node.js and Chromium), the Go package and the
# Rust crates (scripts/go.sh, scripts/rust.sh), the release checks'
# fixtures, every release artifact (scripts/release.sh, into dist/) and a
# second build of them that must give the same bytes; as root, each Debian
# suite's packages and wheels (scripts/check-suite.sh), which join dist/;
# static analysis, and each fuzz target for FUZZ_SECONDS (default 60).
# Installs missing packages first when run as root.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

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

# Everything is built as a release is, stamped with the commit's time, so
# that the packages checked here are the release's to the byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH
fi

log=$(mktemp)
# Each Debian suite's root (scripts/check-suite.sh): bookworm's and trixie's
# Debian packages, sid's native tests; and the Python wheels of each suite's
# CPythons where this machine is not of that suite (release.sh builds its
# own), all for the release. Each has a log and a folder in $suites/.
debian_suites=(bookworm trixie sid)
suites=$(mktemp -d)
declare -A debian_pids
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# One still running when a stage fails is waited for, so that it unmounts
# and removes its roots itself, and what it said is shown.
on_exit() {
  local suite
  for suite in "${!debian_pids[@]}"; do
    wait "${debian_pids[$suite]}" || true
    echo "== Debian $suite, built beside the second build, which failed"
    cat "$suites/$suite.log"
  done
  rm -rf "$log" "$suites"
}
trap on_exit EXIT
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
for preset in release sanitize linux-arm64 windows-x64 windows-x86 wasm32-wasi; do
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
stage "release artifacts" bash scripts/release.sh
# The suites' roots wait mostly on the network and on dpkg, so they run
# beside the second build, which mostly compiles.
if [ "$(id -u)" = 0 ]; then
  debian_start=$SECONDS
  for suite in "${debian_suites[@]}"; do
    wheels=()
    [ "$suite" = "$host_suite" ] || wheels=(WHEELS="$suites/$suite")
    env "${wheels[@]}" DEBS="$suites/$suite" SECOND_BUILD=0 bash scripts/check-suite.sh "$suite" \
      >"$suites/$suite.log" 2>&1 &
    debian_pids[$suite]=$!
  done
fi
stage "second build, compared" bash scripts/check-reproducible.sh
if [ "$(id -u)" = 0 ]; then
  debian_failed=0
  for suite in "${debian_suites[@]}"; do
    status=0
    wait "${debian_pids[$suite]}" || status=$?
    unset "debian_pids[$suite]"
    echo "== Debian $suite, built beside the second build"
    cat "$suites/$suite.log"
    [ "$status" = 0 ] || debian_failed=$status
  done
  [ "$debian_failed" = 0 ] || exit "$debian_failed"
  times+=("$(printf '%-28s %4d s' "Debian 12, 13, sid, beside it" $((SECONDS - debian_start)))")
  # They join the release, and SHA256SUMS is made anew. A CPython that two
  # suites ship keeps the older suite's wheel, whose glibc is the older.
  echo "== the suites' Debian packages and wheels, into dist/"
  for suite in "${debian_suites[@]}"; do
    for made in "$suites/$suite"/*; do
      tag=$(basename "$made" | cut -d- -f3)
      case $made in
        *.deb) cp "$made" dist/ ;;
        *.crate) [ -f "dist/$(basename "$made")" ] || cp "$made" dist/ ;;
        *.whl) compgen -G "dist/python/nibhex-*-$tag-$tag-*_x86_64.whl" >/dev/null ||
          bash scripts/python-release.sh dist/python --tag "$made" ;;
      esac
    done
  done
  bash scripts/check-sums.sh --write dist
else
  echo "== Debian packages and sid: not built: scripts/check-suite.sh needs root (debootstrap, chroot)"
fi
stage "static analysis" bash scripts/lint.sh
stage "fuzzing" bash scripts/fuzz.sh

echo "== all presets, release artifacts, static analysis and fuzzing done"
printf '%s\n' "${times[@]}"
# The kernels that this CPU lacks the instructions for, which no test ran.
build/release/tests/kernels_not_run
echo "tests: $passed passed, 0 failed"
