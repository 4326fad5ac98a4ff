#!/usr/bin/env bash
# The release's checks, each shown a small fixture that must fail it and a
# twin, different only in the property checked, that must not fail it for
# that reason: an ELF program with an executable stack, an x64 exe without
# high-entropy ASLR, a 32-bit exe that asks for Windows 5.2 or seeds through
# CryptGenRandom, a DLL's export and import tables as both binutils formats
# print them, with one export or import too many, a dist folder
# with a file left out of SHA256SUMS or changed since, a second build whose
# artifacts differ or in which a variation did not take hold, npm packages with a
# fault in their package.json, declarations, README or code, shared
# libraries that break the ABI, the sources copied beside build folders
# being written to, wheels given to python-release.sh --tag with a fault in
# their tags, files or extension, and the Debian roots' reports of wheels
# and autopkgtests with one left out. Run by scripts/test.sh; needs gcc, the
# mingw-w64 compilers, the wasm32-wasi preset's build and the Python
# release's checkers (scripts/install-deps.sh).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check <case> <message> <bad|good|pass|says> <command...>: a bad fixture must
# make the command fail with the message; a good one must not bring the
# message (other properties that a small fixture lacks may fail it); one that
# passes must pass, and one that says must pass with the message. The
# command runs with set -e in force (under || it would not be, and a
# fixture's failed step would go unnoticed).
check() {
  local name=$1 message=$2 kind=$3 status
  shift 3
  set +e
  (set -e; "$@") >"$work/out" 2>&1
  status=$?
  set -e
  if [ "$kind" = bad ] && { [ "$status" = 0 ] || ! grep -qF -- "$message" "$work/out"; }; then
    echo "FAIL: $name: status $status, and no '$message' in:"
    sed 's/^/  /' "$work/out"
    failed=1
  elif [ "$kind" = good ] && grep -qF -- "$message" "$work/out"; then
    echo "FAIL: $name: '$message' for a fixture that has the property:"
    sed 's/^/  /' "$work/out"
    failed=1
  elif { [ "$kind" = pass ] || [ "$kind" = says ]; } && [ "$status" != 0 ]; then
    echo "FAIL: $name: status $status:"
    sed 's/^/  /' "$work/out"
    failed=1
  elif [ "$kind" = says ] && ! grep -qF -- "$message" "$work/out"; then
    echo "FAIL: $name: passed without '$message':"
    sed 's/^/  /' "$work/out"
    failed=1
  else
    echo "ok: $name"
  fi
}

echo 'int main(void) { return 0; }' >"$work/main.c"

gcc -o "$work/execstack" "$work/main.c" -Wl,-z,execstack
gcc -o "$work/noexecstack" "$work/main.c" -Wl,-z,noexecstack
check "ELF linked with -z execstack" "lacks non-executable stack" bad bash scripts/check-hardening.sh "$work/execstack"
check "ELF linked with -z noexecstack" "lacks non-executable stack" good bash scripts/check-hardening.sh "$work/noexecstack"

# shellcheck disable=SC2054 # the commas are the linker's
pe_flags=(-Wl,--dynamicbase -Wl,--nxcompat)
x86_64-w64-mingw32-gcc -o "$work/low-entropy.exe" "$work/main.c" "${pe_flags[@]}" -Wl,--disable-high-entropy-va
x86_64-w64-mingw32-gcc -o "$work/high-entropy.exe" "$work/main.c" "${pe_flags[@]}" -Wl,--high-entropy-va
check "x64 exe without high-entropy VA" "lacks high-entropy ASLR" bad bash scripts/check-hardening.sh "$work/low-entropy.exe"
check "x64 exe with high-entropy VA" "lacks high-entropy ASLR" good bash scripts/check-hardening.sh "$work/high-entropy.exe"

for version in 5.2 5.1; do
  i686-w64-mingw32-gcc -o "$work/subsystem-$version.exe" "$work/main.c" \
    -Wl,--major-subsystem-version,"${version%.*}" -Wl,--minor-subsystem-version,"${version#*.}"
done
floor_check() { cmake -DEXE="$1" -DMACHINE=i386 -DOBJDUMP=i686-w64-mingw32-objdump -P cmake/check_windows_floor.cmake; }
check "32-bit exe for Windows 5.2" "subsystem version 5.2" bad floor_check "$work/subsystem-5.2.exe"
check "32-bit exe for Windows 5.1" "subsystem version" good floor_check "$work/subsystem-5.1.exe"
# The canary seeded through CryptoAPI, as libssp does it, against RtlGenRandom.
cat >"$work/random.c" <<'C'
#include <windows.h>
#include <wincrypt.h>
#include <ntsecapi.h>
int main(void) {
  unsigned char seed[8];
#ifdef CRYPTOAPI
  return CryptGenRandom(0, 8, seed);
#else
  return RtlGenRandom(seed, 8);
#endif
}
C
i686-w64-mingw32-gcc -DCRYPTOAPI -o "$work/cryptoapi.exe" "$work/random.c" -ladvapi32
i686-w64-mingw32-gcc -o "$work/rtlgenrandom.exe" "$work/random.c" -ladvapi32
check "32-bit exe seeding through CryptGenRandom" "imports CryptGenRandom" bad floor_check "$work/cryptoapi.exe"
check "32-bit exe seeding through RtlGenRandom" "ADVAPI32.dll" good floor_check "$work/rtlgenrandom.exe"

# Both checks read objdump -p, whose export and import lines binutils 2.44
# changed: each format's fixture (a DLL as each version prints it) passes,
# and fails with one export or import too many.
for fixture in tests/fixtures/objdump-p-binutils-*.txt; do
  format=${fixture##*-binutils-}
  format=${format%.txt}
  sed 's/^\(.*\)nibhex_version$/&\n\1nibhex_spare/' "$fixture" >"$work/extra-export-$format.txt"
  sed 's/^\(.*\)GetLastError$/&\n\1CreateFileW/' "$fixture" >"$work/extra-import-$format.txt"
  for kind in "" extra-export- extra-import-; do
    printf '#!/bin/sh\ncat %s\n' "$(if [ -n "$kind" ]; then echo "$work/$kind$format.txt"; else realpath "$fixture"; fi)" \
      >"$work/objdump-$kind$format"
    chmod +x "$work/objdump-$kind$format"
  done
  exports_check() {
    cmake -DLIBRARY=nibhex.dll -DHEADER=include/nibhex.h -DOBJDUMP="$1" -DWINDOWS=ON -P cmake/check_exports.cmake
  }
  imports_check() { cmake -DEXE=nibhex.dll -DMACHINE=x64 -DOBJDUMP="$1" -P cmake/check_windows_floor.cmake; }
  check "exports, binutils $format" "" pass exports_check "$work/objdump-$format"
  check "exports, binutils $format, one too many" "nibhex_spare" bad exports_check "$work/objdump-extra-export-$format"
  check "imports, binutils $format" "" pass imports_check "$work/objdump-$format"
  check "imports, binutils $format, one unchecked" "imports CreateFileW from KERNEL32.dll" bad \
    imports_check "$work/objdump-extra-import-$format"
done

mkdir "$work/dist"
echo one >"$work/dist/nibhex-1.tar.gz"
echo two >"$work/dist/nibhex-1.zip"
(cd "$work/dist" && sha256sum -- nibhex-1.tar.gz >SHA256SUMS)
check "SHA256SUMS without one of the files" "nibhex-1.zip is not in SHA256SUMS" bad bash scripts/check-sums.sh "$work/dist"
(cd "$work/dist" && sha256sum -- nibhex-1.tar.gz nibhex-1.zip >SHA256SUMS)
check "SHA256SUMS of every file" "" pass bash scripts/check-sums.sh "$work/dist"
echo tampered >"$work/dist/nibhex-1.zip"
check "SHA256SUMS with a file changed since" "a sum in $work/dist/SHA256SUMS is wrong" bad \
  bash scripts/check-sums.sh "$work/dist"
mkdir "$work/dist/python"
echo three >"$work/dist/python/nibhex-1.tar.gz"
check "SHA256SUMS without a file of a folder in it" "python/nibhex-1.tar.gz is not in SHA256SUMS" bad \
  bash scripts/check-sums.sh "$work/dist"
check "SHA256SUMS written anew" "" pass bash scripts/check-sums.sh --write "$work/dist"

# The ABI check, on the library built from its sources as they stand and
# from copies with one change each: a function renamed (so removed) and a
# field added to the encoder's state break the ABI and must fail under the
# same SONAME, not under a new one; a function added keeps it.
abi_library() {
  local soname=$1 edit=$2 sources=$work/abi-sources
  rm -rf "$sources" && mkdir "$sources" && cp -r include src "$sources/"
  sed -i "$edit" "$sources/include/nibhex.h" "$sources/src/encoder.cpp"
  # An edit that no longer matches the sources would test nothing.
  if [ -n "$edit" ] && cmp -s include/nibhex.h "$sources/include/nibhex.h" && cmp -s src/encoder.cpp "$sources/src/encoder.cpp"; then
    echo "the fixture's edit '$edit' changes nothing"
    return 1
  fi
  (cd "$sources" && g++ -std=c++20 -g -O2 -fPIC -shared -fvisibility=hidden -fno-exceptions -DNIBHEX_BUILDING \
    -ffile-prefix-map="$sources/=" -I include -I src src/encoder.cpp src/kernels/dispatch.cpp src/kernels/scalar.cpp \
    -Wl,-soname,"$soname" -o "$work/libnibhex.so")
  bash scripts/check-abi.sh "$work/libnibhex.so"
}
renamed='s/nibhex_status_text/nibhex_status_string/g'
field='s|unsigned int line_end;.*|&\n    unsigned int spare;|'
added='s|^NIBHEX_API const char \*nibhex_version(void);|&\nNIBHEX_API int nibhex_spare(void);|; s|^NIBHEX_API const char\* nibhex_version(void) {.*|NIBHEX_API int nibhex_spare(void) { return 0; }\n&|'
abi_break="changes the ABI of libnibhex.so.1 without a new SONAME"
check "library as its sources stand" "" pass abi_library libnibhex.so.1 ''
check "library with a function removed" "$abi_break" bad abi_library libnibhex.so.1 "$renamed"
check "library with a field added to nibhex_encoder" "$abi_break" bad abi_library libnibhex.so.1 "$field"
check "the same with a new SONAME" "renew the baseline" pass abi_library libnibhex.so.2 "$field"
check "library with a function added" "" pass abi_library libnibhex.so.1 "$added"
# A baseline cut short after its root element, or in the middle, which
# abidiff takes as a library with nothing in it.
abi_baseline() {
  head -n "$1" abi/libnibhex.abi >"$work/baseline.abi"
  [ "$2" = closed ] && echo '</abi-corpus>' >>"$work/baseline.abi"
  bash scripts/check-abi.sh build/release/libnibhex.so.*.*.* "$work/baseline.abi"
}
if compgen -G "build/release/libnibhex.so.*.*.*" >/dev/null; then
  check "baseline cut after its root element" "is damaged" bad abi_baseline 1 closed
  check "baseline cut in the middle" "is damaged" bad abi_baseline 200 open
fi

# check-reproducible.sh end to end, with a stand-in for release.sh whose
# artifact is the same in both builds, or names the folder it was built in.
reproduce() {
  local artifact=$1 seconds=${2:-1800} stand_in=$work/reproduce/release.sh
  rm -rf "$work/reproduce" && mkdir -p "$work/reproduce/dist"
  chmod 0755 "$work" "$work/reproduce"  # the second build may run as nobody
  # shellcheck disable=SC2016 # expanded by the stand-in
  printf 'mkdir -p "$DIST" && %s >"$DIST/nibhex.bin" && (cd "$DIST" && sha256sum nibhex.bin >SHA256SUMS)\n' \
    "$artifact" >"$stand_in"
  chmod 0644 "$stand_in"
  DIST=$work/reproduce/dist bash "$stand_in"
  DIST=$work/reproduce/dist RELEASE=$stand_in SECOND_BUILD_SECONDS=$seconds bash scripts/check-reproducible.sh
}
if command -v faketime >/dev/null && command -v localedef >/dev/null; then
  check "second build gives the same bytes" "" pass reproduce "echo same"
  # shellcheck disable=SC2016 # expanded by the stand-in
  check "second build gives other bytes" "its artifacts are kept" bad reproduce 'echo "$PWD"'
  # shellcheck disable=SC2016 # expanded by the stand-in
  check "second build that hangs" "did not end within 3 s" bad reproduce \
    '[ -z "${NIBHEX_SECOND_BUILD_CAPTURE_ENVIRONMENT:-}" ] || sleep 600; echo same' 3
  # rustc, whose start hangs under faketime's library, as the crates need it.
  if command -v rustc >/dev/null; then
    check "second build that runs rustc" "" pass reproduce "rustc --version" 120
  fi
fi

# The second build compared with the first: dist folders whose sums differ,
# and a second build in which one variation did not take hold.
mkdir -p "$work/first" "$work/second" "$work/same"
printf '%064d  nibhex.deb\n' 1 >"$work/first/SHA256SUMS"
cp "$work/first/SHA256SUMS" "$work/same/SHA256SUMS"
printf '%064d  nibhex.deb\n' 2 >"$work/second/SHA256SUMS"
printf 'time zone\t=\t+1400\nclock\t>=\t2000000000\nlocale\t!=\tJanuary\nuser\t=\tnobody\numask\t=\t0077\nfile times\t>=\t100\n' \
  >"$work/expected"
seen() {  # the second build's report, with one variation's value replaced, or left out
  local name=$1 value=$2
  printf 'time zone\t+1400\nclock\t2000000100\nlocale\tjanvier\nuser\tnobody\numask\t0077\nfile times\t180\n' |
    awk -F '\t' -v OFS='\t' -v name="$name" -v value="$value" '$1 == name { if (value == "") next; $2 = value } { print }' \
      >"$work/seen"
}
compare() { seen "$1" "$2" && bash scripts/compare-builds.sh "$work/first" "$work/$3" "$work/expected" "$work/seen"; }
check "second build as the first" "" pass compare none '' same
check "second build whose artifacts differ" "artifacts differ" bad compare none '' second
for varied in "time zone|+0000" "clock|1700000000" "locale|January" "user|root" "umask|0022" "file times|3"; do
  check "second build whose ${varied%|*} stayed" "second build's ${varied%|*} was not varied" bad \
    compare "${varied%|*}" "${varied#*|}" same
done
check "second build that did not say its locale" "did not say what its locale was" bad compare locale '' same

# rebuild_test.sh copies the sources alone, never what a build folder inside
# them holds (Debian's obj-<triplet>/, say), which the other tests write to
# while it copies: a small project whose configure fails if a build folder
# came along, with two build folders written to all the while.
rebuild_copy() {
  local src=$work/rebuild-src folder writer status=0
  rm -rf "$src" && mkdir -p "$src/obj-x86_64-linux-gnu" "$src/sub/out"
  cat >"$src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(fixture NONE)
foreach(folder obj-x86_64-linux-gnu sub/out)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "the copy holds the build folder ${folder}")
  endif()
endforeach()
add_custom_command(OUTPUT product COMMAND ${CMAKE_COMMAND} -E touch product DEPENDS ${CMAKE_SOURCE_DIR}/code.cmake)
add_custom_target(made ALL DEPENDS product)
CMAKE
  : >"$src/code.cmake"
  for folder in obj-x86_64-linux-gnu sub/out; do : >"$src/$folder/CMakeCache.txt"; done
  # The writer ends by itself once the fixture is gone, should this run be cut short.
  (while [ -d "$src/sub/out" ]; do
    for folder in obj-x86_64-linux-gnu sub/out; do date +%N >"$src/$folder/log.$((RANDOM % 64))" || exit 0; done
  done) &
  writer=$!
  bash tests/rebuild_test.sh "$src" made product code.cmake -- || status=$?
  kill "$writer"
  wait "$writer" 2>/dev/null || true
  return "$status"
}
check "rebuild_test.sh beside build folders written to" "" pass rebuild_copy

# python-release.sh --tag, given the wheels that the suites' roots build
# (linux_x86_64), each tagged into DIST with auditwheel's tag and checked:
# small wheels of the package's Python files, its licence and a hardened
# extension that needs the C library alone, each with one fault or none.
checkers_python=/opt/nibhex-python-checkers/bin/python
cat >"$work/extension.c" <<'C'
#include <string.h>
int nibhex_fixture(const char *text) {
  char copy[32];
  strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  return (int)strlen(copy);
}
C
# shellcheck disable=SC2054 # the commas are the linker's
extension_flags=(-shared -fPIC -O2 -fstack-protector-all -fcf-protection=full -Wl,-z,noexecstack)
gcc "${extension_flags[@]}" -Wl,-z,relro,-z,now -o "$work/extension.so" "$work/extension.c"
gcc "${extension_flags[@]}" -Wl,-z,relro,-z,now -Wl,--no-as-needed -lm -o "$work/extension-libm.so" "$work/extension.c"
gcc "${extension_flags[@]}" -Wl,-z,lazy -o "$work/extension-lazy.so" "$work/extension.c"
# fixture_wheel <file name> [fault: no-py.typed, no-licence, other-tag (in
# WHEEL), abi3-module, version-module, libm, lazy]: the wheel, in $work/wheels.
fixture_wheel() {
  local name=$1 fault=${2:-} tags abi module=_nibhex.abi3.so tree extension=$work/extension.so info
  tags=$(cut -d- -f3- <<<"${name%.whl}")
  abi=$(cut -d- -f2 <<<"$tags")
  [ "$abi" = abi3 ] || module=_nibhex.cpython-${abi#cp}-x86_64-linux-gnu.so
  case $fault in
    abi3-module) module=_nibhex.abi3.so ;;
    version-module) module=_nibhex.cpython-311-x86_64-linux-gnu.so ;;
    libm | lazy) extension=$work/extension-$fault.so ;;
  esac
  tree=$work/wheel-tree/nibhex-1.0
  info=$tree/nibhex-1.0.dist-info
  rm -rf "$work/wheel-tree" "$work/packed" && mkdir -p "$tree/nibhex" "$info/licenses" "$work/wheels" "$work/packed"
  cp python/nibhex/*.py python/nibhex/*.pyi python/nibhex/py.typed "$tree/nibhex/"
  cp "$extension" "$tree/nibhex/$module"
  cp LICENSE "$info/licenses/"
  [ "$fault" != no-py.typed ] || rm "$tree/nibhex/py.typed"
  [ "$fault" != no-licence ] || rm -r "$info/licenses"
  printf 'Metadata-Version: 2.4\nName: nibhex\nVersion: 1.0\nSummary: A fixture\nLicense-Expression: MIT\nLicense-File: LICENSE\nDescription-Content-Type: text/markdown\n\nA fixture.\n' \
    >"$info/METADATA"
  [ "$fault" != other-tag ] || tags=cp310-cp310-linux_x86_64
  printf 'Wheel-Version: 1.0\nGenerator: fixture\nRoot-Is-Purelib: false\nTag: %s\n' "$tags" >"$info/WHEEL"
  "$checkers_python" -m wheel pack -d "$work/packed" "$tree" >/dev/null
  mv "$work/packed"/*.whl "$work/wheels/$name"
}
# tag_wheels <wheel>...: python-release.sh --tag, after which every
# linux_x86_64 wheel given must be in DIST with a manylinux tag.
tag_wheels() {
  local wheel
  rm -rf "$work/tagged" && mkdir "$work/tagged"
  bash scripts/python-release.sh "$work/tagged" --tag "${@/#/$work/wheels/}"
  for wheel in "$@"; do
    compgen -G "$work/tagged/${wheel%-linux_x86_64.whl}-manylinux_*_x86_64.whl" >/dev/null ||
      { echo "$wheel was not tagged into DIST"; return 1; }
  done
}
version_wheel=nibhex-1.0-cp311-cp311-linux_x86_64.whl
abi3_wheel=nibhex-1.0-cp311-abi3-linux_x86_64.whl
fixture_wheel "$version_wheel"
fixture_wheel "$abi3_wheel"
fixture_wheel nibhex-1.0-cp313-cp313-linux_x86_64.whl
check "--tag, a version wheel" "abi3audit: not an abi3 wheel" says tag_wheels "$version_wheel"
check "--tag, an abi3 wheel" "abi3audit passes" says tag_wheels "$abi3_wheel"
check "--tag, two wheels" "" pass tag_wheels "$version_wheel" nibhex-1.0-cp313-cp313-linux_x86_64.whl
check "--tag, no wheel" "no wheel given" bad tag_wheels
check "--tag, a wheel that is not there" "no such wheel" bad tag_wheels nibhex-1.0-cp312-cp312-linux_x86_64.whl
fixture_wheel nibhex-1.0-cp311-cp311-manylinux_2_17_x86_64.whl
fixture_wheel nibhex-1.0-cp311-cp311-linux_aarch64.whl
for wheel in nibhex-1.0-cp311-cp311-manylinux_2_17_x86_64.whl nibhex-1.0-cp311-cp311-linux_aarch64.whl; do
  check "--tag, $wheel" "not a wheel of nibhex as built for x86_64" bad tag_wheels "$version_wheel" "$wheel"
done
for fault in "other-tag|Wheel internal tags" "no-py.typed|no nibhex/py.typed" \
  "no-licence|no nibhex-1.0.dist-info/licenses/LICENSE" "libm|needs more than the C library: libm.so.6" \
  "lazy|the x86_64 extension is not hardened" "abi3-module|its ABI tag is cp311, and its extension is"; do
  fixture_wheel "$version_wheel" "${fault%|*}"
  check "--tag, a wheel with ${fault%|*}" "${fault#*|}" bad tag_wheels "$version_wheel"
done
fixture_wheel "$abi3_wheel" version-module
check "--tag, an abi3 wheel with a version extension" "its ABI tag is abi3, and its extension is" bad \
  tag_wheels "$abi3_wheel"

# What the Debian roots' runs check of their own reports (debian-root.sh):
# that root_wheels tested every wheel on every CPython, and that each
# autopkgtest that debian/tests/control names ran alone and passed.
# shellcheck source=scripts/debian-root.sh
. scripts/debian-root.sh
for python in 3.11 3.13; do
  abi=cp${python/./}
  printf '%s: built here twice alike; pip on CPython %s takes it; 184 passed, 2 skipped in 3.10s\n' \
    "nibhex-1.0-$abi-$abi-linux_x86_64.whl" "$python"
  printf '%s: pip on CPython %s takes it; 184 passed, 2 skipped in 3.00s\n' \
    nibhex-1.0-cp311-abi3-manylinux_2_17_x86_64.whl "$python"
  printf 'nibhex-1.0.tar.gz: pip on CPython %s builds it in isolation (PyPI); 184 passed in 3.20s\n' "$python"
done >"$work/wheels-report"
# wheels_report <lines left out of the report (grep -E)>
wheels_report() {
  grep -vE "$1" "$work/wheels-report" >"$work/wheels-report-cut" || true
  wheels_tested "$work/wheels-report-cut" "3.11 3.13" nibhex-1.0.tar.gz nibhex-1.0-cp311-abi3-manylinux_2_17_x86_64.whl
}
check "root_wheels' report of every wheel tested" "" pass wheels_report '^$'
for cut in "abi3.*CPython 3.13|nibhex-1.0-cp311-abi3-manylinux_2_17_x86_64.whl on CPython 3.13" \
  "cp311-cp311|the wheel built for CPython 3.11" "tar.gz: pip on CPython 3.13|nibhex-1.0.tar.gz on CPython 3.13"; do
  check "root_wheels' report without ${cut%|*}" "not tested: ${cut#*|}" bad wheels_report "${cut%|*}"
done

cat >"$work/tests-control" <<'CONTROL'
# a comment
Tests: listing
Depends: nibhex

Tests: first, second
 third
Restrictions: allow-stderr

Test-Command: true
Depends: nibhex
CONTROL
names_are() { [ "$(autopkgtest_names "$1" | sort | tr '\n' ' ')" = "$2" ] || { autopkgtest_names "$1"; return 1; }; }
check "autopkgtest names: Tests over lines, Test-Command" "" pass names_are "$work/tests-control" \
  "command1 first listing second third "
# Each test in debian/tests is named in its control, and each named is there.
check "debian/tests/control names each test in debian/tests" "" pass names_are debian/tests/control \
  "$(find debian/tests -type f ! -name control -printf '%f\n' | sort | tr '\n' ' ')"
autopkgtest_log() {  # <test> <summary lines>...: an autopkgtest run's log, then the check of it
  local test=$1
  shift
  {
    echo "autopkgtest [20:01:02]: test $test: [-----------------------"
    [ $# = 0 ] || echo "autopkgtest [20:01:09]: @@@@@@@@@@@@@@@@@@@@ summary"
    printf '%s\n' "$@"
    printf 'autopkgtest [20:01:09]: Binaries: resetting testbed apt configuration\nReading package lists...\n'
  } >"$work/autopkgtest.log"
  autopkgtest_passed "$test" "$work/autopkgtest.log"
}
check "autopkgtest that passed alone" "" pass autopkgtest_log python "python               PASS"
check "autopkgtest that failed" "did not pass alone" bad autopkgtest_log python \
  "python               FAIL non-zero exit status 1"
check "autopkgtests run together on one testbed" "did not pass alone" bad autopkgtest_log python \
  "listing              PASS" "library              PASS" "python               PASS"
check "autopkgtest of another test" "did not pass alone" bad autopkgtest_log python "listing              PASS"
check "autopkgtest that gave no summary" "has no summary" bad autopkgtest_log python

# The npm package's checks, on the package as built (the wasm32-wasi preset's)
# and on copies with one fault each: <file> <sed edit> in the package's
# folder, which must change the file (an edit that matches nothing would
# test nothing).
npm_package() {
  local file=$1 edit=$2
  rm -rf "$work/npm" && cp -r "${BUILD_ROOT:-build}/wasm32-wasi/npm" "$work/npm"
  if [ -n "$edit" ]; then
    sed -i "$edit" "$work/npm/$file"
    if cmp -s "$work/npm/$file" "${BUILD_ROOT:-build}/wasm32-wasi/npm/$file"; then
      echo "the fixture's edit '$edit' changes nothing"
      return 1
    fi
  fi
  (cd "$work/npm" && npm pack --silent --pack-destination "$work" >/dev/null) &&
    bash scripts/check-npm-package.sh "$work"/nibhex-*.tgz "${BUILD_ROOT:-build}/release/nibhex"
}
tsc_fails="consumer.ts does not type-check"
check "npm package whose exports name the types last" "publint finds fault" bad npm_package package.json \
  's/"types": "\.\/index\.d\.ts",//; s/"default": "\.\/index\.js"/&, "types": ".\/index.d.ts"/'
# A warning, which only publint's strict mode fails.
check "npm package with a repository that is not a shorthand" "publint finds fault" bad npm_package package.json \
  's|"license": "MIT",|&\n  "repository": "https://example.org/nibhex.git",|'
check "npm package whose declarations lack finish()" "$tsc_fails" bad npm_package index.d.ts '/  finish(): NibhexBytes;/d'
# Only strict null checks see this one.
check "npm package whose finish() may give null" "$tsc_fails" bad npm_package index.d.ts \
  's/  finish(): NibhexBytes;/  finish(): NibhexBytes | null;/'
check "npm package whose pieces are typed as any Uint8Array" "$tsc_fails" bad npm_package index.d.ts \
  "s/^export type NibhexBytes = .*/export type NibhexBytes = Uint8Array;/"
check "npm package whose declarations refuse a SharedArrayBuffer" "$tsc_fails" bad npm_package index.d.ts \
  's/^export type NibhexInput = .*/export type NibhexInput = ArrayBufferView | ArrayBuffer;/'
check "npm package whose README's TypeScript example lacks its casts" "TypeScript example" bad npm_package README.md \
  's/ as unknown as \(Readable\|Writable\)Stream<Uint8Array>//'
# Array.prototype.toSorted came with Node.js 20.
# shellcheck disable=SC2016 # sed's own $
check "npm package that needs Node.js 20" "toSorted is not a function" bad npm_package node.js '$a [].toSorted();'
check "npm package as built" "" pass npm_package index.js ''

[ "$failed" = 0 ] || { echo "release checks: some fixture was not judged as it must be" >&2; exit 1; }
echo "release checks: every fixture judged as it must be"
