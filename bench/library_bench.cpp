// The C library's speed through its public functions, side by side in one
// run, on 64 KiB (in cache) and 64 MiB (in memory) of random bytes:
//   memcpy      a copy of the listing's length: the floor of writing it
//   encode      nibhex_encode, the one-shot
//   encode_into nibhex_encoder_encode into the same room
//   cpp_into    nibhex::encoder::encode_into, the C++ face over it
//   cpp_string  nibhex::encode to a std::string (allocates it on each call)
//   sodium      libsodium's sodium_bin2hex, a plain hex encoder (if found)
// and the cost of one call on 16 bytes and 1 KiB. Bytes per second are of
// input. bench/library.sh runs it with repetitions and prints the ratios.
#include <benchmark/benchmark.h>
#include <nibhex.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#if defined(NIBHEX_BENCH_SODIUM)
#include <sodium.h>
#endif

namespace {

std::vector<unsigned char> random_input(std::size_t n) {
    std::mt19937 rng(42);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

struct Buffers {
    std::vector<unsigned char> in;
    std::vector<char> listing;
    std::vector<char> out;
    explicit Buffers(std::size_t n) : in(random_input(n)) {
        std::size_t length = 0;
        nibhex_length(n, NIBHEX_LF, &length);
        listing.resize(length);
        out.resize(length);
        std::size_t written = 0;
        nibhex_encode(in.data(), n, NIBHEX_LF, listing.data(), length, &written);
    }
};

void processed(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void memcpy_floor(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::memcpy(b.out.data(), b.listing.data(), b.listing.size());
        benchmark::DoNotOptimize(b.out.data());
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}

void encode(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    std::size_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            nibhex_encode(b.in.data(), b.in.size(), NIBHEX_LF, b.out.data(), b.out.size(), &written));
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}

void encode_into(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    nibhex_encoder encoder;
    nibhex_encoder_init(&encoder, NIBHEX_LF);
    std::size_t read = 0;
    std::size_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nibhex_encoder_encode(&encoder, b.in.data(), b.in.size(), &read, b.out.data(),
                                                       b.out.size(), &written));
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}

void cpp_into(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    nibhex::encoder encoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode_into(b.in.data(), b.in.size(), b.out.data(), b.out.size()));
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}

void cpp_string(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string listing = nibhex::encode(b.in);
        benchmark::DoNotOptimize(listing.data());
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}

#if defined(NIBHEX_BENCH_SODIUM)
void sodium(benchmark::State& state) {
    Buffers b(static_cast<std::size_t>(state.range(0)));
    std::vector<char> hex(b.in.size() * 2 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sodium_bin2hex(hex.data(), hex.size(), b.in.data(), b.in.size()));
        benchmark::ClobberMemory();
    }
    processed(state, b.in.size());
}
#endif

}  // namespace

int main(int argc, char** argv) {
    for (const int64_t n : {int64_t{64} << 10, int64_t{64} << 20}) {
        benchmark::RegisterBenchmark("memcpy", memcpy_floor)->Arg(n);
        benchmark::RegisterBenchmark("encode", encode)->Arg(n);
        benchmark::RegisterBenchmark("encode_into", encode_into)->Arg(n);
        benchmark::RegisterBenchmark("cpp_into", cpp_into)->Arg(n);
        benchmark::RegisterBenchmark("cpp_string", cpp_string)->Arg(n);
#if defined(NIBHEX_BENCH_SODIUM)
        if (n == int64_t{64} << 10) benchmark::RegisterBenchmark("sodium", sodium)->Arg(n);
#endif
    }
    // The cost of a call: a single line, and 1 KiB.
    benchmark::RegisterBenchmark("encode", encode)->Arg(16)->Arg(1024);
    benchmark::RegisterBenchmark("encode_into", encode_into)->Arg(16)->Arg(1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
