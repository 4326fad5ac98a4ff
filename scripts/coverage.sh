#!/usr/bin/env bash
# A developer's tool, run by hand; no figure gates anything. Reports which
# lines the tests run:
#   - src/ and cli/ by the native suite: a build with gcc's --coverage in
#     build/coverage, its tests (ctest), then gcov for each source file;
#   - cli/platform_windows.cpp by the Windows x64 suite under Wine, built
#     the same way with mingw-w64 in build/coverage-windows-x64;
#   - the JavaScript library (the npm package's index.js, from the
#     wasm32-wasi preset's build) by its Node.js tests, with Node's own
#     coverage, on the WebAssembly path (also as in an engine without
#     Node's Buffer) and on the plain-JavaScript one (node --jitless).
# Uncovered lines are marked ##### in build/coverage/gcov/*.gcov and
# build/coverage-windows-x64/platform_windows.cpp.gcov, and listed in Node's
# report.
#
#   bash scripts/coverage.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
build=build/coverage

echo "== src/ and cli/ by the native suite"
# Dynamically linked (gcov's runtime writes its data at exit, which a static
# program also does, but the sanitizer and preload tests want the dynamic
# one anyway), without memcheck, whose run would only be slower.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DNIBHEX_STATIC=OFF -DNIBHEX_MEMCHECK=OFF \
  -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_C_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage \
  -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build" -j 2 >/dev/null
find "$build" -name '*.gcda' -delete
# Left out: the case that limits the output file's size, which also stops
# the program's coverage data from being written at exit.
ctest --test-dir "$build" -j 2 -E LastLineEndCannotBeWritten >"$build/ctest.log" ||
  { tail -n 20 "$build/ctest.log"; exit 1; }
grep 'tests passed' "$build/ctest.log"
printf '%-32s %s\n' file "lines run"
# gcov from the top folder, where the paths the build recorded (made
# relative by -ffile-prefix-map) lead; its .gcov files, with the lines not
# run marked #####, go to build/coverage/gcov.
rm -rf "$build/gcov" && mkdir -p "$build/gcov"
for source in src/*.cpp src/kernels/*.cpp cli/*.cpp; do
  [ "$source" != cli/platform_windows.cpp ] || continue
  data=$(find "$build" -name "${source##*/}.gcda" -path "*/${source%/*}/*" -print -quit)
  if [ -z "$data" ]; then
    printf '%-32s %s\n' "$source" "not built here (another instruction set or system)"
    continue
  fi
  # (awk reads on to the end: leaving early would end gcov by SIGPIPE.)
  summary=$(gcov -n "$data" 2>/dev/null | awk -v f="$source" '$0 == "File \x27" f "\x27" { found = 1 }
    found && !done && /Lines executed/ { sub(/Lines executed:/, ""); print; done = 1 }')
  gcov -t "$data" 2>/dev/null | awk -v f="$source" '/^ +-: +0:Source:/ { on = ($0 ~ ":Source:" f "$") } on' \
    >"$build/gcov/$(basename "$source").gcov"
  printf '%-32s %s\n' "$source" "${summary:-not run}"
done

echo "== cli/platform_windows.cpp by the Windows suite, under Wine"
# The x64 exe and the suite's stack-guard probe, built with --coverage:
# gcov's runtime, linked in, writes its data at exit to the build's folder,
# which Wine reaches by the same path (drive Z: is the Linux root).
wbuild=build/coverage-windows-x64
toolchain=()  # (given once: CMake warns that a configured build ignores it)
[ -f "$wbuild/CMakeCache.txt" ] || toolchain=(--toolchain cmake/mingw-w64-x86_64.cmake)
cmake -S . -B "$wbuild" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS=--coverage "-DCMAKE_EXE_LINKER_FLAGS=-static --coverage" >/dev/null
cmake --build "$wbuild" -j 2 >/dev/null
find "$wbuild" -name '*.gcda' -delete
# Left out: the check of the exe's imports, which gcov's runtime adds to.
ctest --test-dir "$wbuild" -j 2 -E nibhex_exe_runs_on_windows_xp >"$wbuild/ctest.log" ||
  { tail -n 20 "$wbuild/ctest.log"; exit 1; }
grep 'tests passed' "$wbuild/ctest.log"
# A line is run if the program or the probe ran it (gcov's counts: "-" for
# no code, ##### for code not run).
for data in "$wbuild/CMakeFiles/nibhex.dir/cli/platform_windows.cpp.gcda" \
  "$wbuild/tests/CMakeFiles/stack_guard_probe.dir/__/cli/platform_windows.cpp.gcda"; do
  x86_64-w64-mingw32-gcov -t "$data" 2>/dev/null |
    awk '/^ +-: +0:Source:/ { on = ($0 ~ ":Source:cli/platform_windows.cpp$") } on'
done | awk -v out="$wbuild/platform_windows.cpp.gcov" '
  function rank(c) { return c ~ /^ *-$/ ? 0 : c ~ /#####|=====/ ? 1 : 2 }
  {
    c = $0; sub(/:.*/, "", c)
    rest = substr($0, length(c) + 2); n = rest; sub(/:.*/, "", n); n += 0
    if (n == 0) next
    src[n] = substr(rest, index(rest, ":") + 1)
    if (!(n in count) || rank(c) > rank(count[n])) count[n] = c
    if (n > last) last = n
  }
  END {
    for (i = 1; i <= last; i++) {
      if (rank(count[i]) > 0) { lines++; if (rank(count[i]) == 2) run++ }
      printf "%9s:%5d:%s\n", count[i], i, src[i] > out
    }
    printf "%-32s %.2f%% of %d\n", "cli/platform_windows.cpp", 100 * run / lines, lines
  }'

echo "== the JavaScript library by its Node.js tests"
npm_dir=build/wasm32-wasi/npm
[ -f "$npm_dir/index.js" ] || { echo "coverage: build the wasm32-wasi preset first" >&2; exit 1; }
[ -x build/wasm32-wasi/native/nibhex ] || { echo "coverage: build the wasm32-wasi preset first" >&2; exit 1; }
# node_coverage <encoder> [node options]: the report's summary, and the whole
# of it where a test fails.
# The addon lists unless NIBHEX_PORTABLE asks for the WebAssembly build (or
# plain JavaScript).
node_coverage() {
  local encoder=$1 log=build/coverage/node-$1.log status=0 portable=1
  shift
  [ "$encoder" != native ] || portable=""
  echo "-- $encoder"
  env ${portable:+NIBHEX_PORTABLE=1} NIBHEX_NPM_DIR=$npm_dir NIBHEX_NATIVE=build/wasm32-wasi/native/nibhex \
    NIBHEX_ENCODER="$encoder" node "$@" --experimental-test-coverage --test tests/library/library.test.mjs \
    >"$log" 2>&1 || status=$?
  grep -E '^# (pass|fail) |node\.js|file +\|' "$log" || true
  if [ "$status" != 0 ]; then
    tail -n 40 "$log" >&2
    echo "coverage: the library's tests fail with the $encoder encoder" >&2
    exit 1
  fi
}
node_coverage native
node_coverage wasm
node_coverage wasm-bare
node_coverage script --jitless
