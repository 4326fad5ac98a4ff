#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time (FUZZ_SECONDS,
# default 60) from the checked-in seed corpus. New inputs go to a scratch
# folder, so the repository stays as it is. Fails on any finding.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz
cmake --build --preset fuzz -j 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets side by side, one a core: the same time each, in half the wait.
targets=(encoder kernels)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target" "$scratch/$target-artifacts"
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/$target-artifacts/" "$scratch/$target" "fuzz/corpus/$target" \
    >"$scratch/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  echo "== fuzzing ${target} for ${seconds} s"
  grep -E '^(stat::|#[0-9]+ +DONE|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' "$scratch/$target.log" || true
  if [ "$status" != 0 ]; then
    tail -n 40 "$scratch/$target.log" >&2
    echo "fuzz target ${target} found a failing input (exit status $status)" >&2
    failed=1
  fi
done
exit "$failed"
