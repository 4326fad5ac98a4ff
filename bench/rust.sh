#!/usr/bin/env bash
# The Rust crate's speed table (bench/rust/benches/encode.rs): the safe
# crate's encode_to_slice beside nibhex_encode called straight, the hex and
# const-hex crates, on 64 KiB, 64 MiB and 16 bytes; then, in the same run,
# the C library's own benchmark (bench/library.sh) for nibhex_encode called
# from C++. CPU (default 2) pins both to one core.
#   bash bench/rust.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
cpu=${CPU:-2}
lscpu | sed -n 's/^Model name: *//p'
taskset -c "$cpu" cargo bench --locked --manifest-path rust/Cargo.toml -p nibhex-bench 2>/dev/null
echo "== the C library (bench/library.sh), same CPU"
taskset -c "$cpu" bash bench/library.sh
