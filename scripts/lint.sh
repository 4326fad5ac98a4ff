#!/usr/bin/env bash
# Static analysis of the library's, the program's and the Python module's
# sources: clang-tidy (with .clang-tidy) and cppcheck; and mypy --strict over
# the Python package; shellcheck over every shell script. Any finding fails.
# Needs the release and linux-arm64 presets'
# compile databases, and the wasm32-wasi one's (configured here).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=scripts/release-table.sh
. scripts/release-table.sh
for preset in $(table_field targets preset lint=tidy); do
  cmake --preset "$preset" >/dev/null
done
echo "== clang-tidy"
# The Windows layer needs the Windows headers, so cppcheck alone reads it.
# Each kernel is read as its own target's build compiles it.
# The compile databases are GCC's: options that clang lacks or does not use
# on a target are no finding. clang-tidy's count of the warnings it found and
# suppressed in system headers ("N warnings generated.") is dropped too; every
# finding it reports fails the run.
tidy() {
  local status=0 log
  log=$(mktemp)
  clang-tidy --quiet --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-unused-command-line-argument \
    "$@" >"$log" 2>&1 || status=$?
  grep -vE '^[0-9]+ warnings? generated\.$' "$log" || true
  rm -f "$log"
  return "$status"
}
tidy -p build/release cli/main.cpp src/encoder.cpp cli/platform_posix.cpp \
  src/kernels/{dispatch,scalar,sse2,avx2,avx512bw,avx512vbmi}.cpp python/nibhex_module.cpp
tidy -p build/linux-arm64 src/kernels/{dispatch,neon}.cpp
tidy -p build/wasm32-wasi src/kernels/{dispatch,simd128}.cpp js/encoder_exports.cpp
# The Node.js addon, built for this machine inside the wasm32-wasi build.
[ -f build/wasm32-wasi/native/compile_commands.json ] ||
  { echo "lint: no build/wasm32-wasi/native: build the wasm32-wasi preset first" >&2; exit 1; }
tidy -p build/wasm32-wasi/native js/addon.cpp
echo "== cppcheck"
# shellcheck disable=SC2054 # the commas are --enable's
cppcheck_options=(--quiet --enable=warning,style,performance,portability --std=c++20 --error-exitcode=1 --inline-suppr)
# From 2.11 cppcheck follows a limited number of branches unless told to
# follow them all, and says so in an information line that fails the run.
# (Its help read whole: grep -q leaving early would end it by SIGPIPE, which
# pipefail counts as a failed test.)
cppcheck_help=$(cppcheck --help 2>&1 || true)
if [[ $cppcheck_help == *--check-level* ]]; then cppcheck_options+=(--check-level=exhaustive); fi
cppcheck "${cppcheck_options[@]}" -I include -I src -I cli -DNIBHEX_HAVE_X86_KERNELS src cli/main.cpp cli/platform_posix.cpp
cppcheck "${cppcheck_options[@]}" -I cli -D_WIN32 cli/platform_windows.cpp
echo "== mypy --strict, the Python package"
# Its stub and its code as it is installed: the build's copy, with the built module.
(cd build/release/python && /usr/bin/python3 -m mypy --strict --no-incremental --cache-dir=/dev/null nibhex)
echo "== shellcheck, every shell script"
# To its warnings: the scripts stop on a failure, so what shellcheck says of
# quoting and of status lost matters; its notes and style are not findings.
git ls-files -z -- '*.sh' .ci/run | xargs -0 shellcheck -x -S warning
echo "static analysis: clean"
