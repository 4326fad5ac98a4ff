#!/usr/bin/env bash
# Builds every artifact of a release into dist/ and checks each:
#
#   bash scripts/release.sh
#
# For x86-64 and ARM64 the static program and the library as a tarball, a
# .deb and RPMs; the two Windows ZIPs; the source tarball; the language
# packages (scripts/release-table.sh's, each made by its verb here,
# package_<name>): the Python sdist and wheels in python/
# (scripts/python-release.sh), the npm package with its Node.js addons, the
# web page as a ZIP, the Rust crates' .crate files, the Go module's zip;
# SHA256SUMS over them all. Each is checked:
# its contents, its linters (package.sh: lintian, hardening; here rpmlint),
# and installed or run as a user would (the tarball's README commands, the
# static programs alone in an empty root or under qemu with no sysroot, an
# RPM in an empty root, npm install -g, the page in Chromium, the source
# tarball's own build and tests).
#
# As root, also each Debian suite's packages and its CPythons' wheels, made
# and tested in minimal roots of it (scripts/check-suite.sh, for the suites
# of scripts/release-table.sh), which join dist/ once all have passed; the
# roots wait mostly on the network and dpkg, so they run in the background
# beside the rest, and beside COMMAND, given with --beside (the test
# command's second build, scripts/check-reproducible.sh), which runs once
# SHA256SUMS covers what is made here. Any other user gets the release less
# those, and is told so. NIBHEX_RELEASE_ROOTS=skip leaves the roots out in
# silence: for the second build, which compares what is made here alone.
#
#   bash scripts/release.sh [--beside COMMAND...]
#
# SOURCE_DATE_EPOCH, when unset, is the commit's time, so that the same
# commit gives the same bytes wherever and whenever it is built. BUILD_ROOT
# (default build) holds one folder per preset, configured and built here
# when missing (with no tests outside build/); DIST (default dist) receives
# the artifacts.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# What is made here gets the modes that packages want whatever the caller's
# umask, as dpkg-buildpackage does: CPack, for one, writes the .deb's members
# with the modes that its files got on disk.
umask 022
root=${BUILD_ROOT:-build}
dist=${DIST:-dist}
beside=()
if [ "${1:-}" = --beside ]; then
  beside=("${@:2}")
  [ ${#beside[@]} -gt 0 ] || { echo "release: --beside: no command given" >&2; exit 2; }
elif [ $# -gt 0 ]; then
  echo "usage: bash scripts/release.sh [--beside COMMAND...]" >&2
  exit 2
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release: set SOURCE_DATE_EPOCH; there is no git commit to take it from" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
fail() { echo "release check failed: $*" >&2; exit 1; }
# shellcheck source=scripts/release-table.sh
. scripts/release-table.sh
# The build of this machine's target, and the WebAssembly one's.
native=$root/$(table_one targets preset ships=yes tests=native)
wasm=$root/$(table_one targets preset ships=yes system=wasi)
host_arch=$(table_one targets arch ships=yes tests=native)
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "CMakeLists.txt's project() names no version"

# Each preset's program, built once: the tests' build is reused when there is one.
for preset in $(table_field targets preset ships=yes); do
  if [ "$root" = build ]; then
    cmake --preset "$preset" >/dev/null
  else
    cmake --preset "$preset" -B "$root/$preset" -DNIBHEX_BUILD_TESTS=OFF >/dev/null
  fi
  targets=(nibhex)
  if [ "$(table_one targets system preset="$preset")" = wasi ]; then
    targets+=(nibhex_web_page)
  else
    targets+=(nibhex_shared nibhex_static)
  fi
  cmake --build "$root/$preset" --target "${targets[@]}" -j 2 >/dev/null
done
BUILD_ROOT=$root bash scripts/package.sh

rm -rf "$dist"
mkdir -p "$dist"
work=$(mktemp -d)
declare -A suite_pids
# A suite's root still running when the release fails is waited for, so
# that it unmounts and removes its roots itself, and what it said is shown.
on_exit() {
  local suite
  for suite in "${!suite_pids[@]}"; do
    wait "${suite_pids[$suite]}" || true
    echo "== Debian $suite, made beside a release that failed"
    cat "$work/suites/$suite.log"
  done
  rm -rf "$work"
}
trap on_exit EXIT

# Linux: a tarball, a .deb and an RPM per architecture.
for preset in $(table_field targets preset ships=yes system=linux); do
  arch=$(table_one targets arch preset="$preset")
  tools=$(table_one targets cross preset="$preset")
  tests=$(table_one targets tests preset="$preset")
  folder=$root/$preset
  program=$folder/nibhex
  file -b "$program" | grep -qE 'static-pie linked|statically linked' || fail "$program is not static"

  name=nibhex-$version-$arch-linux
  mkdir -p "$work/$name"
  "${tools}strip" -o "$work/$name/nibhex" "$program"
  cp README.md LICENSE CHANGELOG.md "$work/$name/"
  # Both man pages where man looks for them: share/man/man1 and man3.
  mkdir -p "$work/$name/share/man/man1"
  cp "$folder/nibhex.1" "$work/$name/share/man/man1/"
  # The library as cmake --install lays it out: include/nibhex.h; lib/ with
  # both libraries, pkg-config's and CMake's files; the man page nibhex(3).
  cmake --install "$folder" --prefix "$work/$name" --component library >/dev/null
  cmake --install "$folder" --prefix "$work/$name" --component development >/dev/null
  "${tools}strip" --strip-unneeded "$work/$name/lib/libnibhex.so.$version"
  "${tools}strip" --strip-debug "$work/$name/lib/libnibhex.a"
  for file in include/nibhex.h lib/libnibhex.so lib/libnibhex.so.1 lib/libnibhex.a lib/pkgconfig/nibhex.pc \
    lib/cmake/nibhex/nibhexConfig.cmake share/man/man1/nibhex.1 share/man/man3/nibhex.3 share/man/man3/nibhex_encode.3; do
    [ -e "$work/$name/$file" ] || fail "$name.tar.gz would lack $file"
  done
  # Whatever the umask: folders and programs 0755, other files 0644.
  find "$work/$name" -type d -exec chmod 0755 {} +
  find "$work/$name" -type f -exec chmod 0644 {} +
  chmod 0755 "$work/$name/nibhex" "$work/$name/lib/libnibhex.so.$version"
  tar -C "$work" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --format=gnu -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
  bash scripts/check-hardening.sh "$work/$name/nibhex" "$program"
  bash scripts/check-hardening.sh "$work/$name/lib/libnibhex.so.$version" "$folder/libnibhex.so.$version"

  if [ "$tests" = native ]; then
    # The README's ways in from the tarball, as written: pkg-config with the
    # shared library, the static library, and CMake's find_package.
    tried=$work/tarball-readme
    mkdir -p "$tried"
    cp "$dist/$name.tar.gz" docs/example.c "$tried/"
    awk '/^  ```sh$/ { on = 1; next } on && /^  ```$/ { exit } on { sub(/^  /, ""); print }' README.md >"$tried/ways.sh"
    grep -q "^tar -xzf $name.tar.gz" "$tried/ways.sh" || fail "the README's tarball commands do not unpack $name.tar.gz"
    awk '/^  ```cmake$/ { on = 1; next } on && /^  ```$/ { exit } on { sub(/^  /, ""); print }' README.md \
      >"$tried/CMakeLists.txt"
    # shellcheck disable=SC2016 # $nib is the README's commands' own
    echo 'cmake -S . -B build -DCMAKE_PREFIX_PATH=$nib >/dev/null && cmake --build build >/dev/null && build/example' \
      >>"$tried/ways.sh"
    (cd "$tried" && env -u PKG_CONFIG_PATH bash -euo pipefail ways.sh) >"$tried/out" 2>&1 ||
      fail "the README's tarball commands: $(cat "$tried/out")"
    [ "$(grep -c $'^\tNIBHEX\t8496A0$' "$tried/out")" = 3 ] ||
      fail "the README's tarball commands printed: $(cat -A "$tried/out")"
    echo "$name.tar.gz: the README's three ways in (pkg-config, static, find_package) build and run"
    # The README's install line, into a folder of its own for /usr/local:
    # man then finds both pages beside the program.
    # shellcheck disable=SC2016 # the backquotes are the README's
    line=$(sed -n 's/^| any Linux | `\(tar -xzf [^`]*\)`.*/\1/p' README.md)
    [ -n "$line" ] || fail "the README gives no install line for the tarball"
    mkdir -p "$tried/local/bin" "$tried/local/share"
    (cd "$tried" && bash -euo pipefail -c "${line//\/usr\/local/$tried/local}") ||
      fail "the README's install line failed: $line"
    for page in 1 3; do
      man -w -M "$tried/local/share/man" "$page" nibhex >/dev/null ||
        fail "the README's install line leaves nibhex($page) where man does not find it: $line"
    done
    lists_hi "$tried/local/bin/nibhex" || fail "the README's install line installs no nibhex"
    echo "$name.tar.gz: the README's install line puts nibhex and its man pages where man finds them"
  fi

  # The program alone in an empty folder: nothing else to load.
  mkdir -p "$work/alone-$arch"
  cp "$work/$name/nibhex" "$work/alone-$arch/"
  case $tests in
    native)
      if [ "$(id -u)" = 0 ]; then
        lists_hi chroot "$work/alone-$arch" /nibhex || fail "$name/nibhex does not run alone in an empty root"
        echo "$name/nibhex runs alone in an empty root (chroot)"
      fi ;;
    qemu)
      lists_hi "qemu-$arch" "$work/alone-$arch/nibhex" || fail "$name/nibhex does not run under qemu-$arch without a sysroot"
      echo "$name/nibhex runs under qemu-$arch with no sysroot" ;;
    *) fail "$preset: no way to run a Linux program whose tests run by $tests" ;;
  esac

  cp "$folder"/nibhex_"$version"_*.deb "$dist/"
  (cd "$folder" && rm -f nibhex-*.rpm && cpack -G RPM >/dev/null)
  for package in nibhex nibhex-libs nibhex-devel; do
    rpm_file=$folder/$package-$version-1.$arch.rpm
    [ -f "$rpm_file" ] || fail "no $rpm_file"
    cp "$rpm_file" "$dist/"
  done
done

# The shared library keeps the ABI of the last release's, unless its SONAME
# says otherwise.
echo "== ABI"
bash scripts/check-abi.sh "$native/libnibhex.so.$version"

# What each RPM must hold: the program with its documents; the shared
# library; what builds against it. A package without a list fails (its
# contents would go unchecked).
rpm_paths() {
  case $1 in
    nibhex) echo /usr/bin/nibhex /usr/share/man/man1/nibhex.1.gz /usr/share/doc/nibhex/copyright \
      /usr/share/doc/nibhex/changelog.gz ;;
    nibhex-libs) echo /usr/lib64/libnibhex.so.1 "/usr/lib64/libnibhex.so.$version" ;;
    nibhex-devel) echo /usr/include/nibhex.h /usr/lib64/libnibhex.so /usr/lib64/libnibhex.a \
      /usr/lib64/pkgconfig/nibhex.pc /usr/lib64/cmake/nibhex/nibhexConfig.cmake /usr/share/man/man3/nibhex.3.gz ;;
    *) fail "no list of what the RPM $1 must hold" ;;
  esac
}
for rpm_file in "$dist"/*.rpm; do
  echo "== $(basename "$rpm_file")"
  rpm -qp --queryformat '%{NAME} %{VERSION}-%{RELEASE} %{ARCH} License: %{LICENSE}\n' "$rpm_file"
  package=$(rpm -qp --queryformat '%{NAME}' "$rpm_file")
  arch=$(rpm -qp --queryformat '%{ARCH}' "$rpm_file")
  files=$(rpm -qlp "$rpm_file")
  paths=$(rpm_paths "$package")
  for path in $paths; do
    grep -qx "$path" <<<"$files" || fail "$rpm_file lacks $path"
  done
  # And nothing of another package's: the program's and the shared library's
  # hold only their own files (the development files go in nibhex-devel).
  case $package in
    nibhex) extra=$(grep -vE '^/usr/(bin/nibhex|share/man/man1/nibhex\.1\.gz|share/doc/nibhex(/.*)?)$' <<<"$files" || true) ;;
    nibhex-libs) extra=$(grep -vE '^/usr/lib64/libnibhex\.so\.1(\.[0-9.]+)?$' <<<"$files" || true) ;;
    *) extra="" ;;
  esac
  [ -z "$extra" ] || fail "$rpm_file holds files of another package: ${extra//$'\n'/ }"
  requires=$(rpm -qp --requires "$rpm_file")
  echo "requires: ${requires//$'\n'/ }"
  if [ "$package" = nibhex ]; then
    ! grep -qE 'libc\.so|GLIBC' <<<"$requires" || fail "$rpm_file needs the system's C library"
    unpacked=$work/rpm-$(basename "$rpm_file")
    mkdir -p "$unpacked"
    # (Through a file: cpio stops reading at the archive's trailer, and
    # rpm2cpio, still writing, would die of SIGPIPE, which pipefail takes
    # for a failure.)
    rpm2cpio "$rpm_file" >"$work/payload.cpio"
    (cd "$unpacked" && cpio -idm --quiet <"$work/payload.cpio")
    cmp -s "$unpacked/usr/bin/nibhex" "$work/nibhex-$version-$arch-linux/nibhex" ||
      fail "$rpm_file holds another program than the tarball"
  fi
done
# rpmlint over each architecture's three at once, so that it sees which
# package gives the library that nibhex-devel's link names.
for arch in $(table_field targets arch ships=yes system=linux); do
  rpmlint -c scripts/rpmlint.toml "$dist"/*."$arch".rpm >"$work/rpmlint" 2>&1 || { cat "$work/rpmlint"; fail "rpmlint: $arch"; }
  grep -q '3 packages and 0 specfiles checked; 0 errors, 0 warnings' "$work/rpmlint" ||
    { cat "$work/rpmlint"; fail "rpmlint: $arch"; }
  echo "rpmlint, $arch RPMs: no error, no warning"
done
# Installed by rpm itself into an empty root: the program is there and runs.
# rpm changes root into it, which a user other than root does in a user
# namespace of its own, and a chroot gives none.
if [ "$(id -u)" != 0 ] && ! unshare --user --map-root-user --mount true 2>/dev/null; then
  # Root always can: for root, skipping it is a fault of this script.
  [ "$(id -u)" != 0 ] || fail "rpm --root: not tried, though this is root"
  echo "rpm --root: not tried: this user cannot change root here (no user namespace)"
else
  rpm_root=$work/rpm-root
  # (Debian's rpm says on each install that rpm is not its package manager.)
  rpm --root "$rpm_root" --initdb
  rpm --root "$rpm_root" -i --nodeps --noscripts "$dist"/nibhex{,-libs,-devel}-"$version-1.$host_arch.rpm" \
    2>"$work/rpm-log" || { cat "$work/rpm-log"; fail "rpm --root -i"; }
  lists_hi "$rpm_root/usr/bin/nibhex" || fail "the RPM's nibhex, installed with rpm --root, does not run"
  echo "rpm --root: usr/bin/nibhex installed and runs"
  # A C program built against nibhex-devel's files, run with nibhex-libs' library.
  flags=$(PKG_CONFIG_LIBDIR=$rpm_root/usr/lib64/pkgconfig pkg-config --cflags --libs nibhex)
  # shellcheck disable=SC2086 # the flags as words
  cc -std=c99 tests/consumer/consumer.c $flags -o "$work/rpm-consumer"
  LD_LIBRARY_PATH=$rpm_root/usr/lib64 "$work/rpm-consumer" >/dev/null ||
    fail "a program built against the RPMs' library does not run"
  echo "rpm --root: a C program builds against nibhex-devel and runs with nibhex-libs"
  # And a CMake project, through find_package(nibhex): its targets must name
  # the files where the RPMs put them (lib64).
  # (nibhex_DIR by name: CMake on Debian does not look in lib64, as on an RPM system.)
  if ! { cmake -S tests/consumer -B "$work/rpm-cmake" -Dnibhex_DIR="$rpm_root/usr/lib64/cmake/nibhex" \
    -DCMAKE_BUILD_TYPE=Release && cmake --build "$work/rpm-cmake" -j 2; } >"$work/rpm-log" 2>&1; then
    cat "$work/rpm-log"
    fail "a CMake project does not build against the RPMs through find_package(nibhex)"
  fi
  for program in c_nibhex c_nibhex_static cpp_nibhex cpp_nibhex_static; do
    LD_LIBRARY_PATH=$rpm_root/usr/lib64 "$work/rpm-cmake/$program" >/dev/null ||
      fail "$program, built through find_package(nibhex) against the RPMs, does not run"
  done
  echo "rpm --root: a CMake project finds nibhex::nibhex and nibhex::nibhex_static, and its programs run"
fi

for preset in $(table_field targets preset ships=yes system=windows); do
  cp "$root/$preset/nibhex-$version"-win*.zip "$dist/"
done

# The source, for distributions: the tracked files as they stand, under one
# nibhex-<version>/ folder, in git's order, with fixed times, owner and modes.
# debian/ stays out: a Debian source package brings its own (an upstream
# tarball that holds it leaves the package no changes of Debian's).
# Checked by building and testing the native program from it alone.
echo "== nibhex-$version.tar.gz (source)"
source_name=nibhex-$version
# (The folder's name is put before each member's name alone: tar would put
# it before each symbolic link's target too, which would then point nowhere.)
git ls-files -z --cached -- . ':!:debian' |
  tar --null -T - --transform "flags=r;s|^|$source_name/|" --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --mode='a+rX,u+w,go-w' --format=gnu -cf - | gzip -9n >"$dist/$source_name.tar.gz"
mkdir "$work/source"
tar -xzf "$dist/$source_name.tar.gz" -C "$work/source"
[ "$(ls "$work/source")" = "$source_name" ] || fail "$source_name.tar.gz holds more than its one folder"
[ ! -e "$work/source/$source_name/debian" ] || fail "$source_name.tar.gz holds debian/, which is the Debian package's own"
# Each symbolic link in it (the Go and Rust packages' links to the library's
# sources) points at a file of the tarball's own.
dangling=$(find "$work/source/$source_name" -xtype l -printf '%P -> %l\n')
[ -z "$dangling" ] || fail "$source_name.tar.gz holds links that point nowhere: ${dangling//$'\n'/; }"
# As a distributor builds it: with the tools that its own tests need, not
# every tool of the test command (NIBHEX_ALL_TESTS), such as tests/browser's.
(cd "$work/source/$source_name" && unset NIBHEX_ALL_TESTS && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIBHEX_MEMCHECK=OFF >/dev/null &&
  cmake --build build -j 2 >/dev/null && ctest --test-dir build -j 2 --output-on-failure) >"$work/source-log" 2>&1 ||
  { tail -n 40 "$work/source-log"; fail "the native program does not build and pass its tests from $source_name.tar.gz"; }
# (ctest passes when it finds no tests: that it ran them is read from its summary.)
passed=$(tail -n 3 "$work/source-log" | grep 'tests passed') ||
  { tail -n 40 "$work/source-log"; fail "no tests ran from $source_name.tar.gz"; }
echo "$source_name.tar.gz: $passed, built from the tarball alone"

# The language packages of the release table, each made and checked by its
# verb here (package_<name>), in the table's order.
# Python: the sdist and the x86-64 and ARM64 Linux wheels, each installed and checked.
package_python() {
  mkdir "$dist/python"
  bash scripts/python-release.sh "$dist/python" "$version" "$root"
}

# npm: the package made by npm pack, installed as a user would, into a prefix
# of its own; its nibhex must list as the native one does and fail as it does.
package_npm() {
  echo "== nibhex-$version.tgz"
  # npm pack keeps the files' modes, and the build folder may have been made
  # under another umask.
  find "$wasm/npm" -type d -exec chmod 0755 {} +
  find "$wasm/npm" -type f -exec chmod 0644 {} +
  chmod 0755 "$wasm/npm/nibhex.mjs"
  (cd "$wasm/npm" && npm pack --silent --pack-destination "$work" >/dev/null)
  cp "$work/nibhex-$version.tgz" "$dist/"
  prefix=$work/npm-prefix
  # (a path, not a name: npm reads "dist/x.tgz" as a GitHub repository)
  npm install --global --prefix "$prefix" --no-audit --no-fund --silent "$(realpath "$dist/nibhex-$version.tgz")"
  npm_nibhex=$prefix/bin/nibhex
  head -c 100000 /dev/urandom >"$work/sample"
  "$native/nibhex" <"$work/sample" >"$work/sample.native"
  for input in /dev/null "$work/sample"; do
    "$npm_nibhex" <"$input" >"$work/sample.npm" 2>"$work/sample.err" || fail "npm nibhex failed on $input"
    [ ! -s "$work/sample.err" ] || fail "npm nibhex wrote to standard error: $(cat "$work/sample.err")"
    [ "$input" != /dev/null ] || [ ! -s "$work/sample.npm" ] || fail "npm nibhex listed something for empty input"
  done
  # Arguments reach the program, which says once that it ignores them.
  if ! "$npm_nibhex" --help <"$work/sample" 2>"$work/sample.err" | cmp -s - "$work/sample.native" ||
    [ "$(cat "$work/sample.err")" != "nibhex: arguments are ignored: the input is read from standard input" ]; then
    fail "npm nibhex --help: '$(cat "$work/sample.err")'"
  fi
  cmp -s "$work/sample.npm" "$work/sample.native" || fail "npm nibhex lists otherwise than the native build"
  status=0
  "$npm_nibhex" </dev/zero 2>"$work/pipe.err" | head -c 100 >/dev/null || status=${PIPESTATUS[0]}
  # It ends as quietly as the native program ends by SIGPIPE, with the status a shell would report.
  if [ "$status" != 141 ] || [ -s "$work/pipe.err" ]; then
    fail "npm nibhex into a closed pipe: status $status, '$(cat "$work/pipe.err")'"
  fi
  echo "npm install -g: nibhex lists as the native build, and ends quietly with status 141 on a closed pipe"
  # The library: publint, attw, its declarations under tsc, and importing it.
  bash scripts/check-npm-package.sh "$dist/nibhex-$version.tgz" "$native/nibhex"
}

# The web page: its folder as a ZIP, to open from disk or serve as it is,
# with its README and license.
# Fixed modes, owner (root's, as package.sh gives the Windows ZIPs), times
# (read in UTC) and order; checked in Chromium, unzipped
# and served, by the page's own tests.
package_web() {
  web_name=nibhex-$version-web
  echo "== $web_name.zip"
  mkdir "$work/$web_name"
  cp "$wasm/web"/*.html "$wasm/web"/*.js "$wasm/web"/*.txt "$work/$web_name/"
  for name in index.html README.txt LICENSE.txt; do
    [ -f "$work/$web_name/$name" ] || fail "$web_name.zip would lack $name"
  done
  chmod 0644 "$work/$web_name"/*
  touch -d "@$SOURCE_DATE_EPOCH" "$work/$web_name"/*
  (cd "$work" && LC_ALL=C && TZ=UTC fakeroot cmake -E tar cf "$work/$web_name.zip" --format=zip -- "$web_name"/*)
  cp "$work/$web_name.zip" "$dist/"
  mkdir "$work/web-check"
  (cd "$work/web-check" && cmake -E tar xf "$work/$web_name.zip")
  NIBHEX_WEB_DIR="$work/web-check/$web_name" node --test --test-name-pattern='small files' \
    tests/browser/page.test.mjs >"$work/web-log" 2>&1 || { tail -n 40 "$work/web-log"; fail "the page from $web_name.zip"; }
  grep -qx '# pass 1' "$work/web-log" || { cat "$work/web-log"; fail "the page's test from $web_name.zip did not run"; }
  echo "$web_name.zip: the page, unzipped, lists files in Chromium: served, in its worker and without, and from file://"
}

# Rust: the two crates as cargo package makes them, each built alone from
# its .crate (nibhex against the packaged nibhex-sys), and the README's
# program run from the copies in dist/, as a user of the release takes them.
# Where no cargo of the crates' version is to be had (Debian 12's is older),
# the test command's Debian 13 root makes them (scripts/check-suite.sh).
package_crates() {
  echo "== nibhex-sys-$version.crate, nibhex-$version.crate"
  if why=$(bash scripts/rust.sh --toolchain 2>&1) && why="cargo before 1.89 packs them crate by crate" &&
    bash scripts/rust.sh --packs-workspace; then
    CARGO_TARGET_DIR=$work/rust timeout 900 cargo package --locked --manifest-path rust/Cargo.toml \
      -p nibhex-sys -p nibhex --allow-dirty >"$work/rust-log" 2>&1 || { tail -n 40 "$work/rust-log"; fail "cargo package"; }
    cp "$work/rust/package/nibhex-sys-$version.crate" "$work/rust/package/nibhex-$version.crate" "$dist/"
    bash scripts/rust.sh --crates "$dist"
  else
    crates_from="the Debian 13 root"  # (named at the end of a partial release)
    echo "not made here: $why; as root, the Debian 13 root makes them with its own cargo (scripts/check-suite.sh)"
  fi
}

# Go: the module's source as the Go module proxy serves it, and its go.mod.
package_go() {
  echo "== nibhex-go-$version.zip"
  bash scripts/go.sh zip "$dist"
}

# Each suite's root, from the source tarball, the sdist and the abi3 wheel:
# started here, waited for at the end. Wheels of this machine's own suite
# are python-release.sh's.
start_roots() {
  roots=all
  if [ "${NIBHEX_RELEASE_ROOTS:-}" = skip ]; then
    roots=none
  elif [ "$(id -u)" != 0 ]; then
    roots=partial  # and said so at the end
  else
    mkdir "$work/suites"
    host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    roots_start=$SECONDS
    for suite in $(table_field suites suite); do
      wheels=()
      [ "$suite" = "$host_suite" ] || wheels=(WHEELS="$work/suites/$suite")
      env "${wheels[@]}" DEBS="$work/suites/$suite" SECOND_BUILD=0 DIST="$dist" BUILD_ROOT="$root" \
        bash scripts/check-suite.sh "$suite" >"$work/suites/$suite.log" 2>&1 &
      suite_pids[$suite]=$!
    done
    echo "== the Debian suites' roots: $(table_field suites suite | tr '\n' ' ')started, in the background"
  fi
}

roots=none crates_from=""
# The roots start once the last package that they take is made (or first).
roots_after=$(table_field packages package roots=yes | tail -n 1)
[ -n "$roots_after" ] || start_roots
for package in $(table_field packages package); do
  "package_$package"
  [ "$package" != "$roots_after" ] || start_roots
done

bash scripts/check-sums.sh --write "$dist"

# What runs beside the roots, once SHA256SUMS covers what is made here.
beside_status=0
if [ ${#beside[@]} -gt 0 ]; then
  "${beside[@]}" || beside_status=$?
fi
if [ "$roots" = all ]; then
  roots_status=0
  for suite in $(table_field suites suite); do
    status=0
    wait "${suite_pids[$suite]}" || status=$?
    unset "suite_pids[$suite]"
    echo "== Debian $suite, made beside the release"
    cat "$work/suites/$suite.log"
    [ "$status" = 0 ] || roots_status=$status
  done
  [ "$beside_status" = 0 ] || fail "${beside[*]}: status $beside_status"
  [ "$roots_status" = 0 ] || fail "a Debian suite's root failed (status $roots_status)"
  echo "the Debian suites' roots took $((SECONDS - roots_start)) s"
  # They join the release. A CPython that two suites ship keeps the older
  # suite's wheel (the table's order), whose glibc is the older.
  echo "== the suites' Debian packages, wheels and crates, into $dist/"
  for suite in $(table_field suites suite); do
    for made in "$work/suites/$suite"/*; do
      [ -e "$made" ] || continue  # (a suite that made nothing of these)
      tag=$(basename "$made" | cut -d- -f3)
      case $made in
        *.deb) cp "$made" "$dist/" ;;
        *.crate) [ -f "$dist/$(basename "$made")" ] || cp "$made" "$dist/" ;;
        *.whl) compgen -G "$dist/python/nibhex-*-$tag-$tag-*_$host_arch.whl" >/dev/null ||
          bash scripts/python-release.sh "$dist/python" --tag "$made" ;;
        *) fail "$suite's root made $made, which the release does not know" ;;
      esac
    done
  done
  # The whole release holds what each package of the table adds to it,
  # wherever it was made.
  for package in $(table_field packages package); do
    IFS=, read -ra made <<<"$(table_one packages dist package="$package")"
    for name in "${made[@]}"; do
      [ -e "$dist/${name//VERSION/$version}" ] || fail "the release lacks the $package package's ${name//VERSION/$version}"
    done
  done
  bash scripts/check-sums.sh --write "$dist"
fi
[ "$beside_status" = 0 ] || fail "${beside[*]}: status $beside_status"
echo "== $dist"
(cd "$dist" && ls -l --time-style=+ . python && cat SHA256SUMS)
if [ "$roots" = partial ]; then
  echo "release: a partial release: each Debian suite's packages and its CPythons' wheels${crates_from:+, and the Rust crates,}" \
    "are not made: their roots need root (scripts/check-suite.sh: debootstrap, chroot); run this as root for the whole release" >&2
fi
