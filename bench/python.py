"""The Python extension's speed and memory, side by side in one run:

  encode(data)             against its floor, a str of the listing's length
                           made from its ready ASCII bytes (bytes.decode)
  bytes.hex()              what a Python user knows, writing less
  Encoder.encode_into      into a bytearray, against the C library's
                           nibhex_encoder_encode on the same buffers (ctypes)
  two threads              each listing its own in-cache buffers
  import + first listing   in a new interpreter
  peak memory              of encode() on 256 MiB

on 64 KiB and 64 MiB of random bytes, medians of ROUNDS (default 15).
Run it with the interpreter that the extension was built for:

  PYTHONPATH=build/release/python /usr/bin/python3 bench/python.py [build/release]
"""

import ctypes
import os
import statistics
import subprocess
import sys
import threading
import time

import nibhex

ROUNDS = int(os.environ.get("ROUNDS", "15"))
BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"


def median_seconds(call, repeat):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        for _ in range(repeat):
            call()
        times.append((time.perf_counter() - start) / repeat)
    return statistics.median(times)


def speeds(size):
    data = os.urandom(size)
    listing = nibhex.encode(data).encode("ascii")
    out = bytearray(len(listing))
    repeat = max(1, (64 << 20) // size // 8)
    encoder = nibhex.Encoder()
    library = ctypes.CDLL(os.path.join(BUILD, "libnibhex.so.1"))
    state = (ctypes.c_uint * 2)(0, 1)
    read = ctypes.c_size_t()
    written = ctypes.c_size_t()
    data_buffer = ctypes.c_char_p(data)
    out_buffer = (ctypes.c_char * len(out)).from_buffer(out)
    c_encode = library.nibhex_encoder_encode
    c_encode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p,
                         ctypes.c_size_t, ctypes.c_void_p]
    cases = {
        "floor (listing.decode)": lambda: listing.decode("ascii"),
        "encode": lambda: nibhex.encode(data),
        "bytes.hex": lambda: data.hex(),
        "encode_into": lambda: encoder.encode_into(data, out),
        "C encoder (ctypes)": lambda: c_encode(state, data_buffer, size, ctypes.byref(read), out_buffer, len(out),
                                               ctypes.byref(written)),
    }
    # Interleaved, so that the machine's load falls on all alike.
    results = {name: [] for name in cases}
    for _ in range(3):
        for name, call in cases.items():
            results[name].append(median_seconds(call, repeat))
    return {name: min(values) for name, values in results.items()}


def c_benchmark(path):
    """The C encoder's encode_into in its own benchmark (bench/library.sh
    builds it), medians of five repetitions: seconds per call, by size."""
    if not os.path.exists(path):
        return {}
    import json
    ran = subprocess.run([path, "--benchmark_filter=^encode_into/(65536|67108864)$", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}
    return {int(b["run_name"].split("/")[1]): b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(ran.stdout)["benchmarks"] if b.get("aggregate_name") == "median"}


def threads(size, calls):
    """Input bytes per second of one thread, and of two, each listing its own
    buffer into its own bytearray with encode_into."""
    buffers = [os.urandom(size) for _ in range(2)]
    rooms = [bytearray(nibhex.length(size)) for _ in range(2)]

    def work(i):
        encoder = nibhex.Encoder()
        for _ in range(calls):
            encoder.encode_into(buffers[i], rooms[i])

    def run(count):
        workers = [threading.Thread(target=work, args=(i,)) for i in range(count)]
        start = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        return count * size * calls / (time.perf_counter() - start)

    one = statistics.median(run(1) for _ in range(5))
    two = statistics.median(run(2) for _ in range(5))
    return one, two


def start_up():
    code = ("import time; t = time.perf_counter(); import nibhex; nibhex.encode(b'Hi'); "
            "print(time.perf_counter() - t)")
    env = dict(os.environ)
    seconds = [float(subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                                    check=True).stdout) for _ in range(ROUNDS)]
    imported = subprocess.run([sys.executable, "-X", "importtime", "-c", "import nibhex"], capture_output=True,
                              text=True, env=env, check=True).stderr
    own = [line for line in imported.splitlines() if line.rstrip().endswith("| nibhex")]
    return statistics.median(seconds), own[-1].strip() if own else "?"


def peak_memory(size=256 << 20):
    # The memory in use (not the peak, which os.urandom's own buffer raised)
    # once the input is made, then the peak once it is listed.
    code = f"""
import os, resource, nibhex
data = os.urandom({size})
before = int(open('/proc/self/statm').read().split()[1]) * os.sysconf('SC_PAGE_SIZE')
text = nibhex.encode(data)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(before, after, len(text))
"""
    before, after, length = map(int, subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                                    check=True).stdout.split())
    return before, after, length


def main():
    print(f"nibhex {nibhex.__version__}, kernel {nibhex.kernel}, Python {sys.version.split()[0]}, "
          f"{ROUNDS} rounds, medians (best of three interleaved runs)")
    c_calls = c_benchmark(os.environ.get("LIBRARY_BENCH", "build/bench/bench/library_bench"))
    for size, label in ((64 << 10, "64 KiB"), (64 << 20, "64 MiB")):
        s = speeds(size)
        print(f"\n{label}: GB/s of input")
        for name, seconds in s.items():
            print(f"  {name:24} {size / seconds / 1e9:7.2f}")
        print(f"  encode / floor: {s['encode'] / s['floor (listing.decode)']:.2f}x the time (goal 1.3 or less)")
        print(f"  bytes.hex / encode: {s['bytes.hex'] / s['encode']:.2f}x the time (goal 3 or more on 64 KiB)")
        print(f"  encode_into / C encoder: {s['encode_into'] / s['C encoder (ctypes)']:.3f}x the time "
              f"(goal 1.05 or less; ctypes adds its own call cost)")
        if size in c_calls:
            print(f"  encode_into / the C benchmark's encode_into: {s['encode_into'] / c_calls[size]:.3f}x the time "
                  f"(C: {size / c_calls[size] / 1e9:.2f} GB/s)")
    print()
    for size, calls in ((64 << 10, 4000), (1 << 20, 256)):
        one, two = threads(size, calls)
        print(f"threads, encode_into of {size >> 10} KiB each: one {one / 1e9:.2f} GB/s, two {two / 1e9:.2f} GB/s: "
              f"{two / one:.2f}x (goal 1.7 or more)")
    seconds, line = start_up()
    print(f"import nibhex and a first listing: {seconds * 1e3:.2f} ms (goal 5 or less); -X importtime: {line}")
    before, after, length = peak_memory()
    extra = after - before - length
    print(f"encode of 256 MiB: peak RSS {after / 2**20:.1f} MiB; input and interpreter {before / 2**20:.1f} MiB, "
          f"str {length / 2**20:.1f} MiB, beyond them {extra / 2**20:.2f} MiB (goal 1 or less)")


if __name__ == "__main__":
    main()
