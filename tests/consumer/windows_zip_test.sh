#!/usr/bin/env bash
# The ZIP's library as a Windows user takes it: the build installed as the
# ZIP lays it out, then each command that README.txt gives for example.c run
# there with this build's mingw-w64 compiler in place of "gcc", and each
# example.exe run (under Wine): against the DLL and with the static library,
# both must write the listing's exact bytes, LF and no CR.
#   windows_zip_test.sh <build folder> <C compiler> <emulator...>
set -euo pipefail
build=$1
compiler=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/zip" >/dev/null
[ -f "$work/zip/example.c" ] || fail "the ZIP holds no example.c"
mapfile -t commands < <(tr -d '\r' <"$work/zip/README.txt" | sed -n 's/^    \(gcc example\.c .*\)$/\1/p')
[ "${#commands[@]}" = 2 ] || fail "README.txt gives ${#commands[@]} commands for example.c, not 2"
for command in "${commands[@]}"; do
  rm -f "$work/zip/example.exe"
  (cd "$work/zip" && eval "$compiler ${command#gcc }") >"$work/log" 2>&1 || fail "'$command': $(cat "$work/log")"
  (cd "$work/zip" && "$@" ./example.exe) >"$work/out" 2>/dev/null || fail "'$command': example.exe failed"
  printf '\tNIBHEX\t8496A0\n' | cmp -s - "$work/out" ||
    fail "'$command': example.exe wrote '$(od -c "$work/out" | head -3)'"
  echo "'$command': example.exe writes the listing's bytes"
done
