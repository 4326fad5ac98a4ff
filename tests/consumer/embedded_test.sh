#!/usr/bin/env bash
# nibhex taken in from its sources by a C project (embedded/), as
# add_subdirectory or FetchContent does, in each build type that a user may
# leave it in, static and shared. Each case must link with the C compiler
# alone (the library needs nothing of the C++ runtime in any build type), build
# the one library that it links, leave nothing of nibhex's in the project's
# cache but NIBHEX_INSTALL, and install a program that runs: with the library
# and its CMake package beside the project's own export, or without them when
# NIBHEX_INSTALL is off.
#   embedded_test.sh <source folder>
set -euo pipefail
source=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expected=$(printf '\tNIBHEX\t8456C6C6F6C202E4942484548512A0\n')

# build type | BUILD_SHARED_LIBS | NIBHEX_INSTALL (default: not given) | the
# project installs its own export
cases=(
  "none  OFF default ON"
  "Debug OFF ON  ON"
  "Debug ON  ON  ON"
  "none  ON  ON  OFF"
  "none  OFF OFF OFF"
)
for case in "${cases[@]}"; do
  read -r type shared install export <<<"$case"
  name="build type $type, shared $shared, NIBHEX_INSTALL $install, install(EXPORT) $export"
  echo "== $name"
  build=$work/build-$type-$shared-$install
  prefix=$work/prefix-$type-$shared-$install
  [ "$type" = none ] && type=""
  given=(-DNIBHEX_INSTALL="$install")
  [ "$install" != default ] || { given=() && install=ON; }
  cmake -S "$here/embedded" -B "$build" -Dnibhex_source="$source" -DCMAKE_BUILD_TYPE="$type" \
    -DBUILD_SHARED_LIBS="$shared" "${given[@]}" -DEXPORT_HELLO="$export" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$work/log" 2>&1 || fail "$name: configure: $(cat "$work/log")"
  cmake --build "$build" -j 2 >"$work/log" 2>&1 || fail "$name: build: $(tail -20 "$work/log")"
  # The kernels are optimised whatever the build type: unoptimised they run
  # many times slower.
  unoptimised=$(python3 -c 'import json, re, sys
print(" ".join(e["file"] for e in json.load(open(sys.argv[1])) if e["file"].startswith(sys.argv[2] + "/src/")
               and not re.search(r" -O[123s]( |$)", e["command"])))' "$build/compile_commands.json" "$(cd "$source" && pwd)")
  [ -z "$unoptimised" ] || fail "$name: the library compiled unoptimised: $unoptimised"
  leaked=$(grep -o '^NIBHEX_[A-Z_]*' "$build/CMakeCache.txt" | grep -vx NIBHEX_INSTALL || true)
  [ -z "$leaked" ] || fail "$name: nibhex's options in the project's cache: $leaked"
  if [ "$shared" = ON ]; then
    library=$build/nibhex/libnibhex.so
    other=$build/nibhex/libnibhex.a
  else
    library=$build/nibhex/libnibhex.a
    other=$build/nibhex/libnibhex.so
  fi
  [ -e "$library" ] || fail "$name: $library not built"
  [ ! -e "$other" ] || fail "$name: $(basename "$other") built too, though the project links only one library"
  runtime=$(nm --undefined-only "$library" 2>/dev/null | grep -E ' (_ZSt|_ZNSt|__cxa_|_Znw|_Zdl|__gxx_)' | grep -v '@GLIBC_' || true)
  [ -z "$runtime" ] || fail "$name: the library needs the C++ runtime: $runtime"
  cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || fail "$name: install: $(cat "$work/log")"
  output=$("$prefix/bin/app") || fail "$name: the installed program failed"
  [ "$output" = "$expected" ] || fail "$name: the installed program printed '$output'"
  if [ "$install" = ON ]; then
    for file in include/nibhex.h lib/cmake/nibhex/nibhexConfig.cmake lib/$(basename "$library"); do
      [ -e "$prefix/$file" ] || fail "$name: $file not installed with the project"
    done
  else
    leftover=$(cd "$prefix" && find . -name '*nibhex*')
    [ -z "$leftover" ] || fail "$name: installed though NIBHEX_INSTALL is off: $leftover"
  fi
  if [ "$export" = ON ]; then
    [ -f "$prefix/lib/cmake/hello/helloTargets.cmake" ] || fail "$name: the project's export not installed"
  fi
  echo "$name: links as C, builds one library, installs a program that runs"
done
