#!/usr/bin/env bash
# Builds, tests, lints and packages the Rust crates (rust/: nibhex-sys over
# the bundled C++ library, nibhex the safe API), with the versions that
# rust/Cargo.lock pins:
#   - rustfmt and clippy (-D warnings), every target; rustdoc, warnings as errors;
#   - the tests and doc-tests, the listings compared with the built
#     program's: NIBHEX_PROGRAM (default build/release/nibhex) must be there;
#   - the crate without std (no_std) builds;
#   - the bundled archive needs nothing of the C++ runtime;
#   - with NIBHEX_SYS_USE_PKG_CONFIG=1, the tests link the installed library
#     instead, as pkg-config finds it: the CMake build's (NIBHEX_BUILD,
#     default build/release), installed into a scratch prefix;
#   - cargo package of both crates, each built alone from its .crate (nibhex
#     against the packaged nibhex-sys); then the README's program, pasted
#     into a new project that takes the two .crate files as a user of a
#     release does (rust/nibhex/README.md), run and its output compared.
#
#   bash scripts/rust.sh [--msrv | --fuzz [SECONDS] | --crates DIST | --toolchain]
#
# --msrv: for a root with the oldest toolchain that the crates declare
# (rust-version; Debian 13's cargo and rustc 1.85): all of the above but the
# linters, whose lints change from release to release and which the run
# with the current toolchain has. Crates come from crates.io (or CARGO_HOME's
# cache). --fuzz: only the fuzz target (rust/fuzz: every way of the crate
# against the C library's nibhex_encode), for SECONDS (default 60), with
# cargo-fuzz and a nightly toolchain, which it needs (a benchmark-like run,
# not a stage of the tests). CARGO_TARGET_DIR (default rust/target) receives
# the builds. --crates DIST: only the README's program, from the .crate
# files in DIST (scripts/release.sh's check of its dist/). --toolchain: fails
# unless cargo, rustc, clippy and rustfmt here are of the declared version.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
repo=$PWD
msrv=0
crates_only=""
fail() { echo "rust.sh: $*" >&2; exit 1; }
# Whether this cargo packs and verifies both crates in one step, nibhex
# against the nibhex-sys just packed (cargo 1.89 on).
cargo_packs_workspace() {
  local minor
  minor=$(cargo --version | sed -n 's/^cargo 1\.\([0-9]*\)\..*/\1/p')
  [ -n "$minor" ] && [ "$minor" -ge 89 ]
}
case ${1:-} in
  --msrv) msrv=1 ;;
  --packs-workspace)
    cargo_packs_workspace
    exit
    ;;
  --fuzz)
    seconds=${2:-60}
    cd rust/fuzz
    cargo +nightly fuzz --version >/dev/null 2>&1 || fail "--fuzz needs cargo-fuzz and a nightly toolchain (rustup toolchain install nightly; cargo install cargo-fuzz)"
    CARGO_BUILD_JOBS=${CARGO_BUILD_JOBS:-4} timeout $((seconds + 900)) cargo +nightly fuzz run encode -- \
      -max_total_time="$seconds" -max_len=4096
    exit 0
    ;;
  --crates) crates_only=${2:?--crates needs a folder} ;;
  --toolchain)
    # cargo and rustc of the crates' rust-version or later, with clippy and
    # rustfmt, or a failure that says what is missing.
    want=$(sed -n 's/^rust-version = "\(.*\)"/\1/p' rust/Cargo.toml)
    have=$(rustc --version 2>/dev/null | sed -n 's/^rustc \([0-9]*\.[0-9]*\).*/\1/p') || have=""
    if [ -z "$have" ] || [ "$(printf '%s\n' "$want" "$have" | sort -V | sed -n 1p)" != "$want" ]; then
      fail "no rustc $want or later (${have:-none} here)"
    fi
    cargo clippy --version >/dev/null 2>&1 || fail "no clippy for cargo"
    cargo fmt --version >/dev/null 2>&1 || fail "no rustfmt for cargo"
    exit 0
    ;;
  "") ;;
  *) echo "usage: bash scripts/rust.sh [--msrv | --fuzz [SECONDS] | --crates DIST | --toolchain]" >&2 && exit 2 ;;
esac
stage() { echo "== rust: $*"; }
export CARGO_TARGET_DIR=${CARGO_TARGET_DIR:-$repo/rust/target}
export CARGO_BUILD_JOBS=${CARGO_BUILD_JOBS:-4}
export RUST_BACKTRACE=0
# Every cargo step has a deadline; the first build of a fresh target takes the longest.
cargo_() { local command=$1 && shift && timeout 600 cargo "$command" --locked "$@"; }

# A README's Rust program ($2), pasted into a new project that takes the
# two .crate files in the folder $1 as a user of a release does, run, and
# its output compared with the one that the README shows.
readme_program() {
  local from=$1 readme=$2 scratch
  scratch=$(mktemp -d)
  mkdir "$scratch/crates"
  for crate in nibhex-sys nibhex; do
    [ -f "$from/$crate-$version.crate" ] || fail "no $from/$crate-$version.crate"
    tar -xzf "$from/$crate-$version.crate" -C "$scratch/crates"
  done
  (
    cd "$scratch"
    cargo new --quiet --vcs none hello
    cd hello
    # The crates unpacked, nibhex-sys patched in for the registry's, then
    # nibhex added by its path.
    printf '\n[patch.crates-io]\nnibhex-sys = { path = "../crates/nibhex-sys-%s" }\n' "$version" >>Cargo.toml
    timeout 300 cargo add --quiet --offline nibhex --path "../crates/nibhex-$version"
  )
  # The first Rust block, and the first text block after it: its output.
  awk '/^```rust$/ && !done { inside = 1; next } /^```$/ && inside { inside = 0; done = 1 } inside' "$readme" \
    >"$scratch/hello/src/main.rs"
  [ -s "$scratch/hello/src/main.rs" ] || fail "$readme has no Rust program"
  awk '/^```rust$/ { seen = 1 } /^```text$/ && seen && !done { inside = 1; next }
       /^```$/ && inside { inside = 0; done = 1 } inside' "$readme" |
    sed 's/→/\t/g; s/␍/\r/g' >"$scratch/expected"
  [ -s "$scratch/expected" ] || fail "$readme shows no output"
  (cd "$scratch/hello" && CARGO_TARGET_DIR=$scratch/target timeout 300 cargo run --quiet --offline </dev/null >"$scratch/got")
  cmp "$scratch/expected" "$scratch/got" || fail "the README's program printed something else than the README shows"
  rm -rf "$scratch"
  echo "$readme's program runs from $from's .crate files as it shows"
}

# The READMEs whose Rust program runs as pasted.
readmes=("$repo/rust/nibhex/README.md" "$repo/README.md")
version=$(sed -n 's/^project(nibhex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
crate_version=$(sed -n 's/^version = "\(.*\)"/\1/p' rust/Cargo.toml)
[ "$crate_version" = "$version" ] || fail "rust/Cargo.toml has version $crate_version, the project $version"
if [ -n "$crates_only" ]; then
  for readme in "${readmes[@]}"; do readme_program "$(realpath "$crates_only")" "$readme"; done
  exit 0
fi
program=${NIBHEX_PROGRAM:-$repo/build/release/nibhex}
[ -x "$program" ] || fail "no program at $program to compare the listings with: build it (cmake --preset release && cmake --build --preset release --target nibhex) or set NIBHEX_PROGRAM"
export NIBHEX_PROGRAM=$program

cd rust
cargo --version

if [ "$msrv" = 0 ]; then
  stage "rustfmt, clippy"
  cargo fmt --all --check
  # The bench's own crate too; it is in the workspace for its lock.
  cargo_ clippy --workspace --all-targets -- -D warnings
  cargo_ clippy -p nibhex --no-default-features -- -D warnings
else
  declared=$(sed -n 's/^rust-version = "\(.*\)"/\1/p' Cargo.toml)
  have=$(rustc --version | sed 's/^rustc \([0-9]*\.[0-9]*\).*/\1/')
  [ "$have" = "$declared" ] || fail "--msrv wants rustc $declared, the declared rust-version; this is $have"
fi

stage "tests and doc-tests (NIBHEX_PROGRAM=$NIBHEX_PROGRAM)"
cargo_ test -p nibhex-sys -p nibhex
stage "no_std"
cargo_ build -p nibhex --no-default-features
stage "rustdoc"
RUSTDOCFLAGS="-D warnings" cargo_ doc -p nibhex-sys -p nibhex --no-deps

stage "the bundled archive needs no C++ runtime"
out_dir=$(cargo_ build -p nibhex-sys --message-format=json |
  sed -n 's/.*"reason":"build-script-executed".*"package_id":"[^"]*nibhex-sys[^"]*".*"out_dir":"\([^"]*\)".*/\1/p' |
  tail -n 1)
archive=$out_dir/libnibhex.a
[ -f "$archive" ] || fail "no archive at '$archive'"
defined=$(nm --defined-only -g "$archive" | awk 'NF == 3 { print $3 }' | sort -u)
undefined=$(nm -u "$archive" | awk 'NF == 2 { print $2 }' | sort -u)
outside=$(comm -23 <(echo "$undefined") <(echo "$defined"))
runtime=$(grep -E '^(_Z|__cxa_|__gxx_|_Unwind_)' <<<"$outside" || true)
[ -z "$runtime" ] || fail "$archive needs the C++ runtime: $runtime"
echo "needs only: $(echo "$outside" | tr '\n' ' ')"

stage "the system library through pkg-config"
build=${NIBHEX_BUILD:-$repo/build/release}
[ -f "$build/libnibhex.a" ] || fail "no $build/libnibhex.a to install: build the library (cmake --build --preset release) or set NIBHEX_BUILD"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 120 cmake --install "$build" --prefix "$work/prefix" >/dev/null
pc=$(find "$work/prefix" -name nibhex.pc -printf '%h\n' | head -n 1)
[ -n "$pc" ] || fail "installing $build gave no nibhex.pc"
PKG_CONFIG_PATH=$pc NIBHEX_SYS_USE_PKG_CONFIG=1 CARGO_TARGET_DIR=$CARGO_TARGET_DIR/system \
  cargo_ test -p nibhex --test errors --test listing
grep -qx "cargo:rustc-link-search=native=$work/prefix/.*" "$CARGO_TARGET_DIR"/system/debug/build/nibhex-sys-*/output ||
  fail "the tests did not link the installed library"

stage "cargo package, each crate built from its .crate"
rm -rf "$CARGO_TARGET_DIR/package"
crates=$CARGO_TARGET_DIR/package
# --allow-dirty: a working tree with changes is checked as it stands.
if cargo_packs_workspace; then
  cargo_ package -p nibhex-sys -p nibhex --allow-dirty
else
  # Cargo before 1.89 verifies a crate only against crates.io's copies of
  # the crates that it depends on: here nibhex, against nibhex-sys unpacked
  # from the .crate just made.
  # The patch goes into the lock as unused, so this one step goes without
  # --locked, and the lock is put back after it.
  cargo_ package -p nibhex-sys --allow-dirty
  cp Cargo.lock "$crates/Cargo.lock.pinned"
  timeout 600 cargo package -p nibhex --allow-dirty \
    --config "patch.crates-io.nibhex-sys.path=\"$crates/nibhex-sys-$version\"" ||
    { mv "$crates/Cargo.lock.pinned" Cargo.lock && fail "cargo package -p nibhex"; }
  mv "$crates/Cargo.lock.pinned" Cargo.lock
fi
for crate in nibhex-sys nibhex; do
  [ -f "$crates/$crate-$version.crate" ] || fail "no $crate-$version.crate"
done
listed=$(tar -tzf "$crates/nibhex-sys-$version.crate")
grep -qx "nibhex-sys-$version/c/src/kernels/avx2.cpp" <<<"$listed" || fail "nibhex-sys-$version.crate lacks the C++ sources"

stage "the README's program, from the two .crate files"
for readme in "${readmes[@]}"; do readme_program "$crates" "$readme"; done
echo "rust.sh: all passed"
