#!/usr/bin/env bash
# A developer's tool, run by hand; no figure gates anything. Reports which
# lines the tests run:
#   - src/ by the native suite: a build with gcc's --coverage in
#     build/coverage, its tests (ctest), then gcov for each source file;
#   - the JavaScript library (the npm package's index.js, from the
#     wasm32-wasi preset's build) by its Node.js tests, with Node's own
#     coverage, on the WebAssembly path (also as in an engine without
#     Node's Buffer) and on the plain-JavaScript one (node --jitless).
# Uncovered lines are marked ##### in build/coverage/gcov/*.gcov, and listed
# in Node's report.
#
#   bash scripts/coverage.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/coverage

echo "== src/ by the native suite"
# Dynamically linked (gcov's runtime writes its data at exit, which a static
# program also does, but the sanitizer and preload tests want the dynamic
# one anyway), without memcheck, whose run would only be slower.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DNIBHEX_STATIC=OFF -DNIBHEX_MEMCHECK=OFF \
  -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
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
for source in src/*.cpp src/kernels/*.cpp; do
  [ "$source" != src/platform_windows.cpp ] || continue
  data=$(find "$build" -name "$(basename "$source").gcda" -path "*/$(dirname "$source")/*" | head -n 1)
  if [ -z "$data" ]; then
    printf '%-32s %s\n' "$source" "not built here (another instruction set or system)"
    continue
  fi
  summary=$(gcov -n "$data" 2>/dev/null | awk -v f="$source" '$0 == "File \x27" f "\x27" { found = 1 }
    found && /Lines executed/ { sub(/Lines executed:/, ""); print; exit }')
  gcov -t "$data" 2>/dev/null | awk -v f="$source" '/^ +-: +0:Source:/ { on = ($0 ~ ":Source:" f "$") } on' \
    >"$build/gcov/$(basename "$source").gcov"
  printf '%-32s %s\n' "$source" "${summary:-not run}"
done
echo "(src/platform_windows.cpp is run by the Windows suite under Wine, which gives no gcov data here)"

echo "== the JavaScript library by its Node.js tests"
npm_dir=build/wasm32-wasi/npm
[ -f "$npm_dir/index.js" ] || { echo "coverage: build the wasm32-wasi preset first" >&2; exit 1; }
[ -x build/wasm32-wasi/native/nibhex ] || { echo "coverage: build the wasm32-wasi preset first" >&2; exit 1; }
# node_coverage <encoder> [node options]
node_coverage() {
  local encoder=$1
  shift
  echo "-- $encoder"
  NIBHEX_NPM_DIR=$npm_dir NIBHEX_NATIVE=build/wasm32-wasi/native/nibhex NIBHEX_ENCODER=$encoder \
    node "$@" --experimental-test-coverage --test tests/library/library.test.mjs 2>&1 |
    grep -E '^# (pass|fail) |index\.js|file +\|' || true
}
node_coverage wasm
node_coverage wasm-bare
node_coverage script --jitless
