#!/usr/bin/env bash
# Counts nibhex's whole-process user-space instructions per input byte with
# callgrind (repeatable even on a busy machine), on random input to /dev/null.
#
#   bash bench/instructions.sh [path/to/nibhex] [MiB, default 16]
#
# valgrind emulates no AVX-512, so this measures an AVX2 kernel (avx2blocks on
# AMD Zen 3, avx2 elsewhere).
set -euo pipefail
nibhex=$(realpath "${1:-build/release/nibhex}")
mib=${2:-16}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom >"$work/in"
valgrind --tool=callgrind --callgrind-out-file="$work/out" "$nibhex" <"$work/in" >/dev/null 2>"$work/log"
total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log")
awk -v t="$total" -v b=$((mib << 20)) \
  'BEGIN { printf "%d instructions for %d bytes: %.3f per input byte\n", t, b, t / b }'
