#!/usr/bin/env bash
# The Python tests once more on a build of the extension made for checking:
#   debug     built for Debian's debug interpreter, python3-dbg, and run
#             under it (its C API asserts, and it stops on any reference
#             count that goes below zero);
#   sanitize  built with AddressSanitizer and UndefinedBehaviorSanitizer, and
#             run under python3 with ASan's runtime preloaded (leaks at the
#             interpreter's exit are Python's own and are not reported);
#   abi3      built for the stable ABI of CPython 3.11, as the abi3 wheel is
#             (its other code), and run under python3.
# The extension is built from python/ on its own, as its wheel is. The Spark
# recipe's test is ctest's python_spark alone: it needs a venv of its own.
#   checked_run.sh <debug|sanitize|abi3> <source folder> <work folder> <nibhex program>
set -euo pipefail
shopt -s inherit_errexit
kind=$1
source=$2
work=$3
program=$4
rm -rf "$work"
case $kind in
  debug)
    python=/usr/bin/python3-dbg
    flags=(-DPython3_EXECUTABLE="$python" -DCMAKE_BUILD_TYPE=Debug)
    environment=()
    ;;
  sanitize)
    python=/usr/bin/python3
    sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    flags=(-DPython3_EXECUTABLE="$python" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS=$sanitizers"
      "-DCMAKE_CXX_FLAGS=$sanitizers" "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined")
    environment=(LD_PRELOAD="$(gcc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0
      UBSAN_OPTIONS=print_stacktrace=1)
    ;;
  abi3)
    python=/usr/bin/python3
    flags=(-DPython3_EXECUTABLE="$python" -DCMAKE_BUILD_TYPE=Release -DSKBUILD_SABI_VERSION=3.11)
    environment=()
    ;;
  *) echo "checked_run.sh: debug, sanitize or abi3, not $kind" >&2; exit 2 ;;
esac
if ! { cmake -S "$source/python" -B "$work" "${flags[@]}" && cmake --build "$work" -j 2; } >"$work.log" 2>&1; then
  cat "$work.log"
  exit 1
fi
[ "$kind" != abi3 ] || [ -f "$work/nibhex/_nibhex.abi3.so" ] || { echo "no nibhex/_nibhex.abi3.so built" >&2; exit 1; }
cd "$work"
env "${environment[@]}" PYTHONPATH="$work" NIBHEX_EXE="$program" PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pytest -q -p no:cacheprovider "$source/tests/python" --ignore="$source/tests/python/test_spark.py"
