#!/usr/bin/env bash
# The library as a user gets it: installed from the build folder into a
# prefix of its own, then found by a separate project through pkg-config and
# through find_package(nibhex), linked shared and static, and taken in from
# the sources with add_subdirectory; and the README's C, C++ and shell
# examples (and docs/library.md's), compiled and run as they stand, and its
# Rust and Go programs held to their packages' READMEs. Each program must
# list its known text.
#   installed_test.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name nibhex.pc)
[ -n "$pc" ] || fail "no nibhex.pc installed"
libdir=$(dirname "$(dirname "$pc")")
# A build for a distribution writes the prefix into nibhex.pc
# (NIBHEX_RELOCATABLE_PC=OFF): here it is this test's own.
if ! grep -q '^prefix=${pcfiledir}' "$pc"; then
  grep -qx "prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")" "$pc" ||
    fail "nibhex.pc's prefix is neither relocatable nor the build's: $(grep '^prefix=' "$pc")"
  sed -i "s|^prefix=.*|prefix=$prefix|" "$pc"
fi
for file in include/nibhex.h share/man/man3/nibhex.3; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
for file in libnibhex.so libnibhex.so.1 libnibhex.a cmake/nibhex/nibhexConfig.cmake cmake/nibhex/nibhexConfigVersion.cmake; do
  [ -e "$libdir/$file" ] || fail "$libdir/$file not installed"
done

# Whether a program loads libnibhex.so at run time.
needs_library() { readelf -d "$1" | grep -q 'NEEDED.*libnibhex\.so\.1'; }
check() {
  local program=$1 linked=$2
  "$program" >"$work/out" || fail "$(basename "$program") failed: status $?"
  grep -q '8456C6C6F6C202E49424845485120203' "$work/out" || fail "$(basename "$program"): $(cat "$work/out")"
  if [ "$linked" = shared ]; then
    needs_library "$program" || fail "$(basename "$program") is not linked to libnibhex.so.1"
  else
    ! needs_library "$program" || fail "$(basename "$program") needs libnibhex.so.1, though linked statically"
  fi
  echo "$(basename "$program"): lists as expected, linked $linked"
}

echo "== pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion nibhex)" = "$(sed -n 's/^#define NIBHEX_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/nibhex.h")" ] ||
  fail "pkg-config gives version $(pkg-config --modversion nibhex)"
flags=(-std=c99 -Wall -Wextra -pedantic -Werror)
# shellcheck disable=SC2046
cc "${flags[@]}" "$here/consumer.c" $(pkg-config --cflags --libs nibhex) -Wl,-rpath,"$libdir" -o "$work/pc_shared"
check "$work/pc_shared" shared
# shellcheck disable=SC2046
# As the README gives it: the archive by its path.
cc "${flags[@]}" "$here/consumer.c" $(pkg-config --cflags nibhex) "$(pkg-config --variable=libdir nibhex)/libnibhex.a" \
  -o "$work/pc_static"
check "$work/pc_static" static
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$here/consumer.cpp" $(pkg-config --cflags --libs nibhex) \
  -Wl,-rpath,"$libdir" -o "$work/pc_cpp"
check "$work/pc_cpp" shared

echo "== find_package(nibhex)"
cmake -S "$here" -B "$work/found" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/found" -j 2 >/dev/null
for program in c_nibhex cpp_nibhex; do check "$work/found/$program" shared; done
for program in c_nibhex_static cpp_nibhex_static; do check "$work/found/$program" static; done

for asked in 1 1.0; do
  cmake -S "$here" -B "$work/asked" -DCMAKE_PREFIX_PATH="$prefix" -DNIBHEX_ASKED=$asked >/dev/null ||
    fail "find_package(nibhex $asked) refuses version $(pkg-config --modversion nibhex)"
  rm -rf "$work/asked"
done
! cmake -S "$here" -B "$work/asked" -DCMAKE_PREFIX_PATH="$prefix" -DNIBHEX_ASKED=2 >/dev/null 2>&1 ||
  fail "find_package(nibhex 2) takes version $(pkg-config --modversion nibhex)"
echo "find_package(nibhex 1) and (nibhex 1.0) find it; (nibhex 2) does not"

echo "== add_subdirectory"
cmake -S "$here" -B "$work/sub" -Dnibhex_source="$source" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/sub" -j 2 >/dev/null
for program in c_nibhex c_nibhex_static cpp_nibhex cpp_nibhex_static; do check "$work/sub/$program" static; done

echo "== the README's example"
# The first C block after the heading "Use it from C or C++", and the
# command that the README gives to build and run it.
awk '/^## Use it from C or C\+\+/ { on = 1 } on && /^```c$/ { code = 1; next } code && /^```$/ { exit }
     code { print }' "$source/README.md" >"$work/example.c"
[ -s "$work/example.c" ] || fail "no C example in the README"
cmp -s "$work/example.c" "$source/docs/example.c" || fail "the README's example is not docs/example.c (the ZIPs' example.c)"
command=$(awk '/^## Use it from C or C\+\+/ { on = 1 } on && /^```sh$/ { sh = 1; next } sh { print; exit }' \
  "$source/README.md")
[ -n "$command" ] || fail "no command for the example in the README"
expected=$(sed -n 's|.*/\* prints: \(.*\) \*/.*|\1|p' "$work/example.c")
[ -n "$expected" ] || fail "the README's example says not what it prints"
(cd "$work" && LD_LIBRARY_PATH=$libdir bash -euc "$command") >"$work/example.out" ||
  fail "the README's example: '$command' failed"
printf '%b' "$expected" | cmp -s - "$work/example.out" ||
  fail "the README's example printed '$(cat -A "$work/example.out")', not '$expected'"
echo "README example: '$command' prints $expected"

# The README's C++ example, which says what it prints.
awk '/^## Use it from C or C\+\+/ { on = 1 } on && /^```cpp$/ { code = 1; next } code && /^```$/ { exit }
     code { print }' "$source/README.md" >"$work/first.cpp"
[ -s "$work/first.cpp" ] || fail "no C++ example in the README"
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$work/first.cpp" $(pkg-config --cflags --libs nibhex) \
  -Wl,-rpath,"$libdir" -o "$work/first_cpp" || fail "the README's C++ example does not build"
expected=$(sed -n 's|.*// prints: \(.*\)$|\1|p' "$work/first.cpp")
[ -n "$expected" ] || fail "the README's C++ example says not what it prints"
# Built by the command that the README gives after it.
command=$(awk '/^## Use it from C or C\+\+/ { on = 1 } on && /^```cpp$/ { cpp = 1 } cpp && /^```sh$/ { sh = 1; next }
  sh { print; exit }' "$source/README.md")
[ -n "$command" ] || fail "no command for the C++ example in the README"
mkdir "$work/cpp" && cp "$work/first.cpp" "$work/cpp/example.cpp"
(cd "$work/cpp" && LD_LIBRARY_PATH=$libdir bash -euc "$command") >"$work/first_cpp.out" ||
  fail "the README's C++ example: '$command' failed"
printf '%b' "$expected" | cmp -s - "$work/first_cpp.out" ||
  fail "the README's C++ example, built by '$command', printed '$(cat -A "$work/first_cpp.out")'"
"$work/first_cpp" >"$work/first_cpp.out" || fail "the README's C++ example failed"
printf '%b' "$expected" | cmp -s - "$work/first_cpp.out" ||
  fail "the README's C++ example printed '$(cat -A "$work/first_cpp.out")', not '$expected'"
status=0
"$work/first_cpp" >/dev/full 2>"$work/err" || status=$?
[ "$status" = 1 ] && [ -s "$work/err" ] ||
  fail "the README's C++ example exits $status writing to /dev/full, saying '$(cat "$work/err")'"
# Before C++17 the first error that a user of it sees is the header's own.
# shellcheck disable=SC2046
first_error=$(c++ -std=c++14 "$work/first.cpp" $(pkg-config --cflags nibhex) -fsyntax-only 2>&1 | grep -m1 'error' || true)
[[ "$first_error" == *"needs C++17 or later"* ]] ||
  fail "the README's C++ example, before C++17, first says: $first_error"
echo "README C++ example: prints $expected, and a full disk ends it with status 1 and a message;" \
  "before C++17 the header says first what it needs"

# docs/library.md's C++ example, which lists a file chunk by chunk: on a file
# of several chunks and a partial last line, it must write what nibhex writes.
awk '/^```cpp$/ { code = 1; next } code && /^```$/ { exit } code { print }' "$source/docs/library.md" >"$work/example.cpp"
[ -s "$work/example.cpp" ] || fail "no C++ example in docs/library.md"
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Wextra -pedantic -Werror "$work/example.cpp" $(pkg-config --cflags --libs nibhex) \
  -Wl,-rpath,"$libdir" -o "$work/example_cpp" || fail "docs/library.md's C++ example does not build"
head -c 200007 /dev/urandom >"$work/in.bin"
"$work/example_cpp" "$work/in.bin" >"$work/example_cpp.out" || fail "docs/library.md's C++ example failed"
"$build/nibhex" <"$work/in.bin" | cmp -s - "$work/example_cpp.out" ||
  fail "docs/library.md's C++ example lists other than nibhex"
echo "docs/library.md's C++ example: lists 200007 bytes as nibhex does"

# A program that a user copies reports its failures as the program does:
# status 1 and a line on standard error, for a file it cannot open and for a
# listing it cannot write. $1 names it, the rest runs it, less the file.
fails_as_it_should() {
  local name=$1 status=0
  shift
  "$@" "$work/no-such-file" >/dev/null 2>"$work/err" || status=$?
  [ "$status" = 1 ] && [ -s "$work/err" ] || fail "$name exits $status on a missing file, saying '$(cat "$work/err")'"
  status=0
  "$@" "$work/in.bin" >/dev/full 2>"$work/err" || status=$?
  [ "$status" = 1 ] && [ -s "$work/err" ] || fail "$name exits $status writing to /dev/full, saying '$(cat "$work/err")'"
}
fails_as_it_should "docs/library.md's C++ example" "$work/example_cpp"
echo "docs/library.md's C++ example: a missing file and a full disk end with status 1 and a message"

echo "== the README's shell examples"
# As pasted into a shell, in an empty folder, with the built program on PATH.
awk '/^## Use it from the shell/ { on = 1 } on && /^```sh$/ { sh = 1; next } sh && /^```$/ { exit }
     sh { print }' "$source/README.md" >"$work/shell.sh"
[ -s "$work/shell.sh" ] || fail "no shell example in the README"
mkdir "$work/shell"
(cd "$work/shell" && PATH=$(cd "$build" && pwd):$PATH bash -eu "$work/shell.sh") >"$work/shell.out" 2>"$work/err" ||
  fail "the README's shell examples failed: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "the README's shell examples said: $(cat "$work/err")"
"$build/nibhex" </bin/sh | cmp -s - "$work/shell/sh.nib" || fail "the README's shell example lists /bin/sh other than nibhex"
[ "$(wc -l <"$work/shell.out")" = 2 ] || fail "the README's shell example into head printed: $(cat -A "$work/shell.out")"
echo "README shell examples: run as pasted"

echo "== the README's Rust and Go programs are their packages' READMEs'"
# scripts/rust.sh and scripts/go.sh run the packages' READMEs' programs: the
# README's must be the same, with the same output. $1: the language; the
# first block of it, and the first text block after it.
program() {
  awk -v lang="$1" '$0 == "```" lang && !seen { seen = 1; on = 1; next }
    seen && $0 == "```text" && !shown { shown = 1; on = 1; print "--- output"; next }
    on && /^```$/ { on = 0; if (shown) exit } on' "$2"
}
for pair in "rust rust/nibhex/README.md" "go go/README.md"; do
  read -r lang readme <<<"$pair"
  program "$lang" "$source/$readme" >"$work/$lang.own"
  grep -q -- '--- output' "$work/$lang.own" || fail "$readme shows no $lang program with its output"
  program "$lang" "$source/README.md" | cmp -s - "$work/$lang.own" ||
    fail "the README's $lang program or its output is not $readme's"
done
echo "README Rust and Go programs: the same as their packages' READMEs show"

echo "== nibhex(3)'s examples"
# As man shows them: each program from its #include to its closing brace,
# less the indent of its #include line (7 spaces up to groff 1.23, 5 from 1.24).
groff -man -Tascii -P-c -P-b -P-u "$prefix/share/man/man3/nibhex.3" 2>/dev/null |
  awk -v dir="$work" '/^EXAMPLES/ { examples = 1 }
    examples && !on && /^ +#include <nibhex.h>/ { n++; on = 1; match($0, /^ +/); indent = RLENGTH }
    on { line = substr($0, indent + 1); print line > (dir "/man" n ".src") }
    on && line == "}" { on = 0 }'
[ -f "$work/man3.src" ] || fail "nibhex(3) does not show three examples"
cmp -s "$work/man1.src" "$source/docs/example.c" || fail "nibhex(3)'s first example is not the README's"
for n in 1 2 3; do
  if grep -q 'std::' "$work/man$n.src"; then
    mv "$work/man$n.src" "$work/man$n.cpp"
    # shellcheck disable=SC2046
    c++ -std=c++17 -Wall -Wextra -Werror -x c++ "$work/man$n.cpp" $(pkg-config --cflags --libs nibhex) \
      -Wl,-rpath,"$libdir" -o "$work/man$n" || fail "nibhex(3)'s example $n does not build"
  else
    mv "$work/man$n.src" "$work/man$n.c"
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror "$work/man$n.c" $(pkg-config --cflags --libs nibhex) \
      -Wl,-rpath,"$libdir" -o "$work/man$n" || fail "nibhex(3)'s example $n does not build"
  fi
done
[ "$("$work/man1")" = "$(printf '\tNIBHEX\t8496A0')" ] || fail "nibhex(3)'s first example lists other than its comment says"
"$work/man2" <"$work/in.bin" | cmp -s - <("$build/nibhex" <"$work/in.bin") ||
  fail "nibhex(3)'s filter example lists other than nibhex"
"$work/man3" "$work/in.bin" | cmp -s - <("$build/nibhex" <"$work/in.bin") ||
  fail "nibhex(3)'s C++ example lists other than nibhex"
fails_as_it_should "nibhex(3)'s C++ example" "$work/man3"
# The C examples write to standard output alone: a full disk gives status 1.
for n in 1 2; do
  status=0
  "$work/man$n" <"$work/in.bin" >/dev/full || status=$?
  [ "$status" = 1 ] || fail "nibhex(3)'s example $n exits $status writing to /dev/full"
done
echo "nibhex(3): its three examples build as shown and list as nibhex does"
