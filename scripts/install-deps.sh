#!/usr/bin/env bash
# Installs what building, testing and packaging nibhex need, on Debian 12
# (bookworm) or 13 (trixie), whichever this is. Run as root; running it
# again changes nothing. With --check, as any user, it changes nothing and
# fails if something is missing (scripts/test.sh asks it first).
#
# Versioned tools are the suite's own: its default LLVM (the one its clang
# package names) and its Python (the one its python3 package names).
#
# The 32-bit Windows exe is tested under 32-bit Wine. Where the kernel runs no
# 32-bit programs, Wine runs through qemu's user-mode emulator, registered
# with binfmt_misc for 32-bit x86 ELF files. Bookworm's own qemu starts Wine
# far too slowly to be usable, so on bookworm qemu-user-static comes from
# bookworm-backports, and so does scikit-build-core, which bookworm lacks;
# trixie has both. The same qemu runs the ARM64 build's tests.
set -euo pipefail
shopt -s inherit_errexit
export DEBIAN_FRONTEND=noninteractive
fail() { echo "install-deps: $*" >&2; exit 1; }
check=0
[ "${1:-}" != --check ] || check=1
[ "$check" = 1 ] || [ "$(id -u)" = 0 ] || fail "run as root (sudo bash scripts/install-deps.sh)"
# shellcheck source=/dev/null
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# shellcheck source=scripts/release-table.sh
. "$(dirname "$0")/release-table.sh"
# The suites whose Debian packages the release holds, and what each needs
# from its backports.
if [ "$(table_one suites debs suite="${suite:-unknown}" 2>/dev/null)" != yes ]; then
  fail "this is Debian '${suite:-unknown}'; the build and tests are set up for $(table_field suites suite debs=yes |
    paste -sd ' ') alone"
fi
backports=$(table_one suites backports suite="$suite")

# bookworm-backports from the mirror that is already configured: the same
# entry as bookworm's own, with only the suite changed. Debian's images keep
# it in debian.sources; debootstrap writes a one-line sources.list. Found
# before anything is changed, so that a machine without it is left as it was.
if [ "$check" = 0 ] && [ -n "$backports" ] && ! grep -rqs "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  entry=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    entry=$(awk -v RS= -v suite="$suite" -v backports="$backports" '
      $0 ~ ("Suites:([ \t]+[^ \t\n]+)*[ \t]+" suite "([ \t\n]|$)") {
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Suites:/) lines[i] = "Suites: " backports
          print lines[i]
        }
        exit
      }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -n "$entry" ]; then
    printf '%s\n' "$entry" >"/etc/apt/sources.list.d/$backports.sources"
  elif entry=$(awk -v suite="$suite" -v backports="$backports" \
    '$1 == "deb" && $3 == suite { $3 = backports; print; exit }' /etc/apt/sources.list 2>/dev/null) &&
    [ -n "$entry" ]; then
    printf '%s\n' "$entry" >"/etc/apt/sources.list.d/$backports.list"
  else
    fail "no $suite entry in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list to derive $backports from"
  fi
fi

if [ "$check" = 0 ]; then
  for arch in i386 arm64; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
  done
  apt-get update
fi
# The suite's LLVM and Python, by what its clang and python3 packages depend on.
# (sed reads to the end, and the first is taken after: a sed that quit at its
# first match would end apt-cache by SIGPIPE, which pipefail counts.)
llvm=$(apt-cache depends clang 2>/dev/null | sed -n '/^ *Depends: clang-\([0-9][0-9]*\)$/s//\1/p')
llvm=${llvm%%$'\n'*}
python=$(apt-cache depends python3 2>/dev/null | sed -n '/^ *Depends: python\(3\.[0-9][0-9]*\)$/s//\1/p')
python=${python%%$'\n'*}
if [ -z "$llvm" ] || [ -z "$python" ]; then
  fail "no clang-N or python3.N named by $suite's clang and python3 packages"
fi
[ "$check" = 1 ] || echo "install-deps: Debian $suite, LLVM $llvm, Python $python"
packages=(
  cmake g++ make libgtest-dev googletest libbenchmark-dev       # native build, tests, benchmarks
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 wine32:i386     # Windows builds, tested under Wine
  g++-aarch64-linux-gnu libc6-dev-arm64-cross                    # ARM64 build
  clang "libclang-rt-$llvm-dev" valgrind clang-tidy cppcheck     # fuzzing, memcheck, static analysis
  groff-base dpkg-dev file lintian rpm rpmlint cpio fakeroot     # man page, packages and their checks
  python3                                                        # Windows tests driven from the Linux side
  python3-dev python3-dbg python3-pytest python3-hypothesis      # the Python extension and its tests,
  python3-numpy                                                  # (under the debug interpreter too)
  mypy python3-venv python3-pip python3-dask python3-distributed # its stub, wheel and Dask recipe,
  default-jre-headless                                           # and the Java that Spark runs on
  "libpython$python-dev:arm64"                                   # the ARM64 wheel's pyconfig.h and sysconfig data
  wasi-libc "libc++-$llvm-dev-wasm32" "libc++abi-$llvm-dev-wasm32" # WebAssembly build (its tests run under
  "libclang-rt-$llvm-dev-wasm32" "lld-$llvm" "llvm-$llvm"        # the machine's Node.js, 18 or later;
                                                                 # llvm for llvm-ar, which indexes wasm,
                                                                 # and llvm-dlltool, which makes nibhex.lib)
  time xxd bsdextrautils                                         # benchmarks: GNU time and the peers (xxd, hexdump)
  chromium                                                       # the web page's tests
  faketime locales                                               # the second build's clock and locale
  pkgconf abigail-tools                                          # the library: its consumers and its ABI
  debootstrap                                                    # the Debian packages, built in a minimal root
  shellcheck                                                     # the scripts, in static analysis
)
early=(qemu-user-static python3-scikit-build-core libc6:i386)
# The venvs and the npm tools: other folders in their place only for the
# tests of --check (tests/scripts_test.sh).
checkers=${NIBHEX_CHECKERS_VENV:-/opt/nibhex-python-checkers}
spark=${NIBHEX_SPARK_VENV:-/opt/nibhex-python-spark}
browser=${NIBHEX_BROWSER_TOOLS:-$(dirname "$0")/../tests/browser}
# The Rust crates (scripts/rust.sh) want cargo and rustc of their declared
# rust-version (1.85) or later, with clippy and rustfmt: these machines'
# rustup toolchain, or Debian 13's own. Debian 12's are 1.63, and rustup's
# downloads are not to be had everywhere: there the test command tests the
# crates in its Debian 13 root alone (scripts/check-suite.sh).
rust_version=$(sed -n 's/^rust-version = "\(.*\)"/\1/p' "$(dirname "$0")/../rust/Cargo.toml")
rust_ok() { bash "$(dirname "$0")/rust.sh" --toolchain >/dev/null 2>&1; }
if [ "$check" = 1 ]; then
  # Each package installed, 32-bit and (for root, who tests ARM64 wheels in
  # a root) ARM64 programs run, Node.js, the npm tools as locked, each pinned
  # Node.js of its version, and both venvs made from the pins as they are now.
  # Every part is looked at, and each that is missing named.
  missing=()
  # shellcheck disable=SC2016 # dpkg-query's own field
  for package in "${early[@]}" "${packages[@]}"; do
    # (dpkg-query fails for a package it has never heard of.)
    status=$(dpkg-query -W -f '${db:Status-Abbrev}\n' "$package" 2>/dev/null) || status=""
    if [ -z "$status" ] || grep -qv '^ii' <<<"$status"; then missing+=("the package $package"); fi
  done
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || missing+=("32-bit x86 programs that run")
  [ "$(id -u)" != 0 ] || [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || missing+=("qemu-aarch64 in binfmt_misc")
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=("node and npm")
  elif ! said=$(node "$(dirname "$0")/../tests/browser/installed.mjs" "$browser" 2>&1); then
    missing+=("$said (npm ci in $browser)")
  fi
  for pins in "$(dirname "$0")/python-checkers.txt:$checkers" "$(dirname "$0")/python-spark.txt:$spark"; do
    lock=${pins%%:*} venv=${pins#*:}
    if [ ! -x "$venv/bin/python" ]; then
      missing+=("the venv $venv")
    elif ! cmp -s "$lock" "$venv/$(basename "$lock")"; then
      missing+=("$venv as $lock pins it now")
    fi
  done
  bash "$(dirname "$0")/go.sh" toolchain >/dev/null 2>&1 || missing+=("Go 1.22 or later")
  [ -f /usr/include/node/node_api.h ] || missing+=("Node-API's headers, /usr/include/node/node_api.h")
  [ "$suite" = bookworm ] || rust_ok || missing+=("rustc $rust_version or later with clippy and rustfmt")
  [ ${#missing[@]} = 0 ] || fail "missing: $(printf '%s; ' "${missing[@]}")run 'sudo bash scripts/install-deps.sh'"
  exit 0
fi
# Packages already installed stay as they are. qemu and the 32-bit loader
# come first, so that 32-bit programs run before any package needs them.
# scikit-build-core builds the Python wheel and sdist from CMake.
apt-get install -y --no-install-recommends --no-upgrade ${backports:+-t "$backports"} "${early[@]:0:2}"
apt-get install -y --no-install-recommends --no-upgrade "${early[2]}"

# Registers qemu-<machine> with binfmt_misc for that machine's ELF files,
# with the magic and mask that qemu's qemu-binfmt-conf.sh gives them. "F"
# opens qemu now, so that it need not be inside a root that runs them.
register_qemu() {
  local machine=$1 magic=$2 mask=$3 binfmt=/proc/sys/fs/binfmt_misc
  [ -f "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/qemu-$machine" ] ||
    printf '%s' ":qemu-$machine:M::$magic:$mask:/usr/bin/qemu-$machine:FC" >"$binfmt/register"
}

# 32-bit x86 programs (executables, or shared objects as the loader itself)
# through qemu, where the kernel cannot run them itself. The i386 loader from
# libc6:i386 tells which.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  register_qemu i386 '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
    '\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  /lib/ld-linux.so.2 --version >/dev/null || { echo "install-deps: 32-bit programs still do not run" >&2; exit 1; }
fi
# ARM64 programs, in a root of their own: the ARM64 Python wheel is tested in
# an ARM64 Debian root by chroot.
register_qemu aarch64 '\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' \
  '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

apt-get install -y --no-install-recommends --no-upgrade "${packages[@]}"
if ! rust_ok; then
  if [ "$suite" = bookworm ]; then
    echo "install-deps: no rustc $rust_version or later here (Debian 12's is 1.63): the Rust crates are" \
      "tested in the test command's Debian 13 root; rustup gives this machine one"
  else
    apt-get install -y --no-install-recommends --no-upgrade cargo rustc rust-clippy rustfmt
    rust_ok || fail "$suite's cargo and rustc are not $rust_version or later with clippy and rustfmt"
  fi
fi

# The Go package's tests want Go 1.22 or later: these machines come with
# one; elsewhere Debian's, from bookworm-backports on Debian 12.
if ! bash "$(dirname "$0")/go.sh" toolchain >/dev/null 2>&1; then
  if [ -n "$backports" ]; then
    apt-get install -y --no-install-recommends --no-upgrade -t "$backports" golang-1.23-go
  else
    apt-get install -y --no-install-recommends --no-upgrade golang-go
  fi
  bash "$(dirname "$0")/go.sh" toolchain >/dev/null || fail "Debian's Go is older than 1.22"
fi

# Node.js runs the WebAssembly build's tests and makes its npm package. These
# machines come with Node.js 20; elsewhere Debian's own is taken.
command -v node >/dev/null || apt-get install -y --no-install-recommends nodejs
command -v npm >/dev/null || apt-get install -y --no-install-recommends npm

# The Node.js addon's build needs Node-API's headers: Debian 12's nodejs
# has them, Debian 13's libnode-dev.
[ -f /usr/include/node/node_api.h ] || apt-get install -y --no-install-recommends libnode-dev

# playwright-core, which drives Chromium in the web page's tests, as locked.
npm ci --prefix "$browser" --no-audit --no-fund

# The Python release's checkers (auditwheel, twine, check-wheel-contents,
# wheel, abi3audit), as pinned with their hashes, in a venv of Debian's
# python3 of their own, made anew whenever the pins change.
lock=$(dirname "$0")/python-checkers.txt
if ! cmp -s "$lock" "$checkers/python-checkers.txt"; then
  rm -rf "$checkers"
  /usr/bin/python3 -m venv "$checkers"
  "$checkers/bin/pip" install --quiet --disable-pip-version-check --require-hashes --no-deps --only-binary :all: \
    -r "$lock"
  cp "$lock" "$checkers/"
fi
# pyspark, for the Spark recipe's test, in a venv that sees Debian's pytest
# and the rest. It is large (Spark itself, 450 MB): fetched here, once.
lock=$(dirname "$0")/python-spark.txt
if ! cmp -s "$lock" "$spark/python-spark.txt"; then
  rm -rf "$spark"
  /usr/bin/python3 -m venv --system-site-packages "$spark"
  "$spark/bin/pip" install --quiet --disable-pip-version-check --require-hashes --no-deps -r "$lock"
  cp "$lock" "$spark/"
fi
