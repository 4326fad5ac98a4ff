#!/usr/bin/env bash
# Builds nibhex and runs every test: the native build (its end-to-end tests
# once more under valgrind's memcheck), the same under ASan and UBSan, the
# ARM64 build under qemu-aarch64, both Windows builds under Wine (the 32-bit
# one under 32-bit Wine, which runs through qemu-i386 where the kernel runs no
# 32-bit programs), the WebAssembly build under Node.js and its web page in
# Chromium, the release's checks shown fixtures that must fail them, every
# release artifact and its checks (scripts/release.sh, into dist/) and a
# second build of them, by another user in another folder, time zone, locale
# and umask, with a clock a year ahead, that must give the same bytes,
# the Debian packages built for bookworm and trixie, linted and tested in
# minimal roots of each, and the native tests in a minimal sid root, where
# the Python wheels of each suite's CPythons are built and tested too, all
# of which then join dist/ (as root),
# static analysis, and a bounded run of each fuzz target (FUZZ_SECONDS,
# default 60). Installs missing packages first when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

need=(cmake g++ groff dpkg-shlibdeps file lintian x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix
  aarch64-linux-gnu-g++ qemu-aarch64 clang++ valgrind clang-tidy cppcheck python3 rpmbuild rpmlint cpio
  node faketime fakeroot pkg-config abidiff abidw)
missing=0
# The newest LLVM here, as the builds take it (cmake/llvm.cmake), and
# Debian's own Python: the suite decides their versions.
llvm=$(find /usr/lib -maxdepth 1 -name 'llvm-[0-9]*' 2>/dev/null | sort -V | tail -n 1)
python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null || true)
for tool in "${need[@]}"; do command -v "$tool" >/dev/null || missing=1; done
[ -f /usr/include/wasm32-wasi/c++/v1/iostream ] || missing=1
[ -x /usr/bin/chromium ] && [ -d tests/browser/node_modules/playwright-core ] && [ -d tests/browser/node_modules/pyright ] || missing=1
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || missing=1
[ -x /usr/lib/wine/wine ] || missing=1
# 32-bit programs run, natively or through qemu-i386 (binfmt_misc, lost at reboot).
/lib/ld-linux.so.2 --version >/dev/null 2>&1 || missing=1
[ -f /usr/src/googletest/CMakeLists.txt ] || missing=1
# Debian's own Python, with its headers and the Python tests' modules.
[ -n "$python_version" ] && [ -f "/usr/include/python$python_version/Python.h" ] && [ -x /usr/bin/python3-dbg ] ||
  missing=1
# The ARM64 wheel's: the target's pyconfig.h, and ARM64 programs run (binfmt_misc).
[ -f "/usr/include/aarch64-linux-gnu/python$python_version/pyconfig.h" ] || missing=1
[ "$(id -u)" != 0 ] || [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || missing=1
/usr/bin/python3 -c 'import pytest, hypothesis, numpy, mypy, scikit_build_core, venv, pip, dask.distributed' 2>/dev/null || missing=1
[ -d /usr/share/i18n/locales ] || missing=1  # localedef's sources
# The Python release's checkers, as pinned.
cmp -s scripts/python-checkers.txt /opt/nibhex-python-checkers/python-checkers.txt || missing=1
cmp -s scripts/python-spark.txt /opt/nibhex-python-spark/python-spark.txt && command -v java >/dev/null || missing=1
# LLVM's WebAssembly linker and archiver, and its fuzzer's runtime (lib/linux
# or, from LLVM 15 or so, a folder per target).
[ -n "$llvm" ] && [ -x "$llvm/bin/wasm-ld" ] && [ -x "$llvm/bin/llvm-ar" ] || missing=1
compgen -G "$llvm/lib/clang/*/lib/*/libclang_rt.fuzzer*.a" >/dev/null || missing=1
if [ "$missing" = 1 ]; then
  if [ "$(id -u)" = 0 ]; then
    bash scripts/install-deps.sh
  else
    echo "missing build or test tools, or 32-bit programs do not run (32-bit Wine needs them):" \
      "run 'sudo bash scripts/install-deps.sh' first" >&2
    exit 1
  fi
fi

# Everything is built as a release is, stamped with the commit's time, so
# that the packages checked here are the release's to the byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH
fi

log=$(mktemp)
# The Debian packages, for each stable suite: bookworm and trixie; and the
# native build and tests in a root of sid, with its every CPython.
debian_suites=(bookworm trixie sid)
debian_logs=()
debian_pids=()
# What each suite's root makes for the release: its Debian packages, and the
# Python wheels of its CPythons where this machine is not of that suite
# (scripts/release.sh builds this machine's Python's).
debian_out=()
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
for _ in "${debian_suites[@]}"; do debian_logs+=("$(mktemp)") && debian_out+=("$(mktemp -d)"); done
# A Debian check still running when a stage fails is waited for, so that it
# unmounts and removes its roots itself, and what it said is shown.
on_exit() {
  local i
  for i in "${!debian_pids[@]}"; do
    wait "${debian_pids[$i]}" || true
    echo "== Debian ${debian_suites[$i]}, built beside the second build, which failed"
    cat "${debian_logs[$i]}"
  done
  rm -f "$log" "${debian_logs[@]}"
  rm -rf "${debian_out[@]}"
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

stage "release checks, fixtures" bash tests/release_checks_test.sh
stage "release artifacts" bash scripts/release.sh
# The Debian source package, for each stable suite built in a minimal root
# of it with its declared build dependencies alone, linted, and its
# autopkgtests run in another minimal root; and the source tarball's native
# tests in a minimal sid root. They need root for debootstrap and chroot.
# They wait mostly on the network and on dpkg, so they run beside the second
# build, which mostly compiles; their output is shown when all have ended.
if [ "$(id -u)" = 0 ]; then
  debian_start=$SECONDS
  for i in "${!debian_suites[@]}"; do
    wheels=()
    [ "${debian_suites[$i]}" = "$host_suite" ] || wheels=(WHEELS="${debian_out[$i]}")
    if [ "${debian_suites[$i]}" = sid ]; then
      env "${wheels[@]}" bash scripts/check-suite.sh sid >"${debian_logs[$i]}" 2>&1 &
    else
      env "${wheels[@]}" DEBS="${debian_out[$i]}" SECOND_BUILD=0 \
        bash scripts/check-debian-source.sh "${debian_suites[$i]}" >"${debian_logs[$i]}" 2>&1 &
    fi
    debian_pids[i]=$!
  done
fi
stage "second build, compared" bash scripts/check-reproducible.sh
if [ "$(id -u)" = 0 ]; then
  debian_failed=0
  for i in "${!debian_suites[@]}"; do
    debian_status=0
    wait "${debian_pids[$i]}" || debian_status=$?
    unset "debian_pids[$i]"
    echo "== Debian ${debian_suites[$i]}, built beside the second build"
    cat "${debian_logs[$i]}"
    [ "$debian_status" = 0 ] || debian_failed=$debian_status
  done
  [ "$debian_failed" = 0 ] || exit "$debian_failed"
  times+=("$(printf '%-28s %4d s' "Debian 12, 13, sid, beside it" $((SECONDS - debian_start)))")
  # They join the release, and SHA256SUMS is made anew. A CPython that two
  # suites ship keeps the older suite's wheel, whose glibc is the older.
  echo "== the suites' Debian packages and wheels, into dist/"
  for i in "${!debian_suites[@]}"; do
    for made in "${debian_out[$i]}"/*; do
      [ -e "$made" ] || continue
      tag=$(basename "$made" | cut -d- -f3)
      case $made in
        *.deb) cp "$made" dist/ ;;
        *.whl) compgen -G "dist/python/nibhex-*-$tag-$tag-*_x86_64.whl" >/dev/null ||
          bash scripts/python-release.sh dist/python --tag "$made" ;;
      esac
    done
  done
  bash scripts/check-sums.sh --write dist
else
  echo "== Debian packages and sid: not built: scripts/check-debian-source.sh and check-suite.sh need root" \
    "(debootstrap, chroot)"
fi
stage "static analysis" bash scripts/lint.sh
stage "fuzzing" bash scripts/fuzz.sh

echo "== all presets, release artifacts, static analysis and fuzzing done"
printf '%s\n' "${times[@]}"
echo "tests: $passed passed, 0 failed"
