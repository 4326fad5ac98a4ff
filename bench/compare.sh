#!/usr/bin/env bash
# Compares nibhex with the tools users would otherwise pick, and with the
# floors set by the kernel's own copies, on one input, in one run.
#
#   bash bench/compare.sh [path/to/nibhex] [path/to/npm/nibhex.mjs]
#
# The second program, the WebAssembly build's Node.js launcher, is timed too
# when it exists (default build/wasm32-wasi/npm/nibhex.mjs).
# Environment: ROUNDS (default 11) interleaved rounds of the fast commands,
# SLOW_ROUNDS (default 3) of the slow ones (xxd, hexdump, od); SIZE_MIB
# (default 256) of random input. Prints median wall-clock seconds per command,
# input GB/s and the ratio to nibhex's file-to-/dev/null time; then peak RSS
# of nibhex for 1 KiB and 4 GiB streamed through a pipe. Needs GNU time
# (/usr/bin/time, Debian package time), xxd and hexdump (bsdextrautils), which
# scripts/install-deps.sh installs. The default nibhex is the release preset's
# build (cmake --preset release && cmake --build --preset release).
set -euo pipefail
nibhex=$(realpath "${1:-build/release/nibhex}")
node_nibhex=${2:-build/wasm32-wasi/npm/nibhex.mjs}
rounds=${ROUNDS:-11}
slow_rounds=${SLOW_ROUNDS:-3}
size_mib=${SIZE_MIB:-256}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Random bytes, not zeros: some tools collapse repeated lines.
head -c $((size_mib << 20)) /dev/urandom >"$work/in"
"$nibhex" <"$work/in" >"$work/listing"
in_bytes=$(stat -c %s "$work/in")
out_bytes=$(stat -c %s "$work/listing")

printf x >"$work/one"
names=(
  "nibhex <in >/dev/null"
  "nibhex <in | cat >/dev/null"
  "floor: dd bs=128K <in >/dev/null"
  "floor: cat <listing | cat >/dev/null"
  "basenc --base16 <in >/dev/null"
  "nibhex <1 byte >/dev/null (start-up)"
)
cmds=(
  "'$nibhex' <'$work/in' >/dev/null"
  "'$nibhex' <'$work/in' | cat >/dev/null"
  "dd bs=128K <'$work/in' >/dev/null 2>&1"
  "cat <'$work/listing' | cat >/dev/null"
  "basenc --base16 <'$work/in' >/dev/null"
  "'$nibhex' <'$work/one' >/dev/null"
)
# The WebAssembly build under Node.js, when it has been built.
if [ -f "$node_nibhex" ]; then
  names+=("node: nibhex.mjs <in >/dev/null" "node: nibhex.mjs <1 byte (start-up)")
  cmds+=("node '$node_nibhex' <'$work/in' >/dev/null" "node '$node_nibhex' <'$work/one' >/dev/null")
fi
first_slow=${#cmds[@]}  # commands from here on are the slow tools
names+=("xxd -p <in >/dev/null" "hexdump <in >/dev/null" "od -An -tx1 <in >/dev/null")
cmds+=("xxd -p <'$work/in' >/dev/null" "hexdump <'$work/in' >/dev/null" "od -An -tx1 <'$work/in' >/dev/null")

declare -A times
for ((r = 1; r <= rounds; r++)); do
  cat "$work/in" "$work/listing" >/dev/null  # keep both in the page cache
  for i in "${!cmds[@]}"; do
    ((i < first_slow || r <= slow_rounds)) || continue
    t0=$(date +%s%N)
    bash -c "exec ${cmds[$i]}"
    t1=$(date +%s%N)
    times[$i]+="$(((t1 - t0) / 1000)) "
  done
  echo "round $r of $rounds done" >&2
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
base=$(echo "${times[0]}" | median)
echo
echo "input: $size_mib MiB random ($in_bytes bytes), listing: $out_bytes bytes"
echo "medians of $rounds interleaved rounds ($slow_rounds for xxd, hexdump and od)"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); kernel chosen by nibhex: see bench/kernels_bench"
printf '| %-40s | %10s | %10s | %12s |\n' "command" "median s" "input GB/s" "x nibhex" 
printf '|%s|%s|%s|%s|\n' "------------------------------------------" "------------" "------------" "--------------"
for i in "${!cmds[@]}"; do
  us=$(echo "${times[$i]}" | median)
  awk -v n="${names[$i]}" -v us="$us" -v b="$in_bytes" -v base="$base" \
    'BEGIN { rate = n ~ /1 byte/ ? "-" : sprintf("%.2f", b / (us * 1e3))
             printf "| %-40s | %10.3f | %10s | %12.2f |\n", n, us / 1e6, rate, us / base }'
done

echo
echo "peak RSS of nibhex streaming through a pipe (GNU time, KiB):"
for size in "1 KiB:1024" "4 GiB:$((4 << 30))"; do
  label=${size%%:*}
  bytes=${size##*:}
  rss=$( { head -c "$bytes" /dev/zero | /usr/bin/time -f '%M' "$nibhex" | cat >/dev/null; } 2>&1 )
  echo "  $label: $rss KiB"
done
# From a regular file every read fills the whole input buffer, and so its
# listing the whole output buffer: the peak is higher than through a pipe.
echo "peak RSS of nibhex reading a regular file (GNU time, KiB):"
truncate -s 4G "$work/sparse"
for label in "1 KiB" "4 GiB"; do
  if [ "$label" = "1 KiB" ]; then head -c 1024 /dev/zero >"$work/file"; else mv "$work/sparse" "$work/file"; fi
  rss=$( { /usr/bin/time -f '%M' "$nibhex" <"$work/file" >/dev/null; } 2>&1 )
  echo "  $label: $rss KiB"
done
rm -f "$work/file"
if [ -f "$node_nibhex" ]; then
  echo "peak RSS of the Node.js build (node and its WebAssembly memory) through a pipe (KiB):"
  for size in "1 KiB:1024" "1 GiB:$((1 << 30))"; do
    rss=$( { head -c "${size##*:}" /dev/zero | /usr/bin/time -f '%M' node "$node_nibhex" | cat >/dev/null; } 2>&1 )
    echo "  ${size%%:*}: $rss KiB"
  done
fi
