#!/usr/bin/env bash
# Times the Windows x64 exe under wine64 against the native Linux build on the
# same work: a listing of random bytes from a file into a file. Interleaved
# rounds, medians. Wine adds its own cost (starting a Windows process, and its
# own layer over every system call), so the ratio is an upper bound of what
# the exe costs on Windows itself. The floor is an exe with the same reads and
# writes and nothing else (bench/io_floor_windows.cpp, built here), timed on
# the same input and on empty input, where start-up is all there is.
#
#   bash bench/windows.sh [linux nibhex] [windows nibhex.exe]
#
# Environment: ROUNDS (default 7), SIZE_MIB (default 64). Checks first that
# the exe's listing equals the Linux one with CR LF line ends.
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "${1:-build/release/nibhex}")
exe=$(realpath "${2:-build/windows-x64/nibhex.exe}")
rounds=${ROUNDS:-7}
size_mib=${SIZE_MIB:-64}
wine=/usr/lib/wine/wine64
# Files in memory (tmpfs) where there is one: rounds that each write hundreds
# of MiB to a disk-backed file are timed by the kernel's writeback, not by
# the programs.
tmp=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
work=$(mktemp -d -p "$tmp")
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

head -c $((size_mib << 20)) /dev/urandom >"$work/in"
# One wineserver for the whole run, as Windows has its kernel: a server
# started for each process would be timed as part of it.
mkdir "$WINEPREFIX"
/usr/lib/wine/wineserver -p
"$wine" wineboot --init >/dev/null 2>&1
floor="$work/io_floor.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static -o "$floor" bench/io_floor_windows.cpp
"$linux" <"$work/in" >"$work/linux.nib"
"$wine" "$exe" <"$work/in" >"$work/windows.nib"
sed 's/$/\r/' "$work/linux.nib" | cmp -s - "$work/windows.nib" ||
  { echo "the Windows listing differs from the Linux one with CR LF" >&2; exit 1; }

# Each command, and the one its time is compared with: the Linux build, or
# the floor exe on the same input.
names=("linux: nibhex <in >out" "wine64: floor.exe <in >out" "wine64: nibhex.exe <in >out"
  "wine64: floor.exe <empty (start-up alone)" "wine64: nibhex.exe <empty (start-up alone)")
cmds=(
  "'$linux' <'$work/in' >'$work/out'"
  "'$wine' '$floor' <'$work/in' >'$work/out'"
  "'$wine' '$exe' <'$work/in' >'$work/out'"
  "'$wine' '$floor' </dev/null >'$work/out'"
  "'$wine' '$exe' </dev/null >'$work/out'"
)
floor_of=("" "" 1 "" 3)
declare -A times
for ((r = 1; r <= rounds; r++)); do
  for i in "${!cmds[@]}"; do
    t0=$(date +%s%N)
    bash -c "exec ${cmds[$i]}"
    t1=$(date +%s%N)
    times[$i]+="$(((t1 - t0) / 1000)) "
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
declare -A medians
for i in "${!cmds[@]}"; do medians[$i]=$(echo "${times[$i]}" | median); done
echo "input: $size_mib MiB random; listing to a file in $tmp; medians of $rounds interleaved rounds"
printf '| %-44s | %10s | %10s | %10s |\n' "command" "median s" "x linux" "x floor"
printf '|%s|%s|%s|%s|\n' "----------------------------------------------" "------------" "------------" "------------"
for i in "${!cmds[@]}"; do
  floor_us=""
  [ -z "${floor_of[$i]}" ] || floor_us=${medians[${floor_of[$i]}]}
  awk -v n="${names[$i]}" -v us="${medians[$i]}" -v base="${medians[0]}" -v floor="$floor_us" 'BEGIN {
    printf "| %-44s | %10.3f | %10.2f | %10s |\n", n, us / 1e6, us / base, floor == "" ? "" : sprintf("%.2f", us / floor) }'
done
