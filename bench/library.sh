#!/usr/bin/env bash
# The C library's speed table: builds bench/library_bench.cpp (Release, in
# build/bench), runs every case side by side with REPETITIONS (default 15)
# repetitions, and prints each case's median input GB/s and its ratios: to a
# memcpy of the listing, the one-shot to encode-into and the C++ face, and
# sodium_bin2hex to the one-shot; then the time of one call on 16 bytes and
# 1 KiB. Needs Google Benchmark (libbenchmark-dev) and, for the libsodium
# column, libsodium-dev.
#   bash bench/library.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${REPETITIONS:-15}
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DNIBHEX_BUILD_BENCHMARKS=ON -DNIBHEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target library_bench -j 2 >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
build/bench/bench/library_bench --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$json"
python3 - "$json" <<'PYTHON'
import json, sys
runs = json.load(open(sys.argv[1]))
print(f"CPU: {runs['context'].get('num_cpus')} CPUs at {runs['context'].get('mhz_per_cpu')} MHz,"
      f" {runs['context'].get('date')}")
median = {}
for b in runs["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name, size = b["run_name"].split("/")
        median[(name, int(size))] = b
def gbps(name, size):
    return median[(name, size)]["bytes_per_second"] / 1e9
def ns(name, size):
    return median[(name, size)]["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[median[(name, size)]["time_unit"]]
for size, label in ((64 << 10, "64 KiB"), (64 << 20, "64 MiB")):
    print(f"\n{label}: median GB/s of input, and the time against the one-shot's")
    for name in ("memcpy", "encode", "encode_into", "cpp_into", "cpp_string", "sodium"):
        if (name, size) in median:
            print(f"  {name:12} {gbps(name, size):7.2f} GB/s  {ns(name, size) / ns('encode', size):6.3f}x encode's time")
    print(f"  encode's time / memcpy of the listing: {ns('encode', size) / ns('memcpy', size):.3f}x (goal 1.2 or less)")
    print(f"  encode_into / encode: {ns('encode_into', size) / ns('encode', size):.3f}x (goal 1.05 or less)")
    print(f"  C++ encode_into / C encode_into: {ns('cpp_into', size) / ns('encode_into', size):.3f}x (goal 1.05 or less)")
    if ("sodium", size) in median:
        print(f"  sodium_bin2hex's time / encode's: {ns('sodium', size) / ns('encode', size):.1f}x (goal 20 or more)")
print("\nOne call:")
for size in (16, 1024):
    print(f"  {size:5} bytes: encode {ns('encode', size):7.1f} ns, encode_into {ns('encode_into', size):7.1f} ns")
PYTHON
