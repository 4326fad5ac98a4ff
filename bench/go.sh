#!/usr/bin/env bash
# The Go package's speed: nibhex.Encode beside encoding/hex.Encode on 16
# bytes, either side of where the package starts calling into C (79 and
# 80), 128 bytes, 64 KiB and 64 MiB, and the C library's nibhex_encode on 64 KiB, 64
# MiB and 16 bytes (library_bench, built as bench/library.sh builds it), in
# one run: the median of COUNT (default 10) runs of each, and the CPU.
#   bash bench/go.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
count=${COUNT:-10}
export GOTOOLCHAIN=local GOFLAGS=-buildvcs=false
echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(go version)"
(cd bench/go && go test -run '^$' -bench . -benchtime 1s -count "$count" -timeout 30m) >build/go-bench.txt
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DNIBHEX_BUILD_BENCHMARKS=ON -DNIBHEX_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target library_bench -j 2 >/dev/null
build/bench/bench/library_bench --benchmark_filter='^encode/(16|65536|67108864)$' --benchmark_repetitions="$count" \
  --benchmark_report_aggregates_only=true --benchmark_format=json >build/go-bench-c.json 2>/dev/null
/usr/bin/python3 - build/go-bench.txt build/go-bench-c.json <<'PYTHON'
import json, re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    m = re.match(r"Benchmark(\S+?)(?:-\d+)?\s+\d+\s+([\d.]+) ns/op", line)
    if m:
        runs.setdefault(m.group(1), []).append(float(m.group(2)))
ns = {name: statistics.median(times) for name, times in runs.items()}
c = {}
for b in json.load(open(sys.argv[2]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        c[int(b["run_name"].split("/")[1])] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
size = {"16": 16, "79": 79, "80": 80, "128": 128, "64KiB": 64 << 10, "64MiB": 64 << 20}
print(f"{'input':>6} {'nibhex.Encode':>22} {'hex.Encode':>22} {'C nibhex_encode':>22}")
for name, n in size.items():
    cells = [ns.get(f"Encode/nibhex/{name}"), ns.get(f"Encode/hex/{name}"), c.get(n)]
    text = [f"{t:10.1f} ns {n / t:6.2f} GB/s" if t else f"{'':>22}" for t in cells]
    print(f"{name:>6} " + " ".join(f"{t:>22}" for t in text))
if "Encoder" in ns:
    print(f"Encoder, 64 KiB writes: {ns['Encoder']:.0f} ns, {(64 << 10) / ns['Encoder']:.2f} GB/s")
PYTHON
