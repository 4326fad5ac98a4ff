// Throughput of every line kernel this CPU supports, with either line end,
// and of the library's encoder over a block with each, by input size. Input
// bytes per second are reported as bytes_per_second.
//
//   lines/K/N       kernel K alone on N input bytes of whole lines, LF
//   crlf/K/N        the same with CR LF
//   block/K/131072  the encoder's block put over 131065 bytes, as the filter drives it
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encoder.hpp"

namespace {

using namespace nibhex;

std::vector<unsigned char> random_input(std::size_t n) {
    std::mt19937 rng(42);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

void lines_bench(benchmark::State& state, LineKernel kernel, LineEnd end) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    const auto input = random_input(bytes);
    std::vector<char> out(bytes / kLineBytes * line_chars(end));
    for (auto _ : state) {
        kernel(input.data(), bytes / kLineBytes, out.data(), end);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The encoder as the filter drives it: odd sizes, so that partial lines at
// both ends go through the byte-by-byte path too.
void block_bench(benchmark::State& state, LineKernel kernel) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) - 7;
    const auto input = random_input(bytes);
    std::size_t room = 0;
    nibhex_length(bytes, NIBHEX_LF, &room);
    std::vector<char> out(room);
    nibhex_encoder enc;
    nibhex_encoder_init(&enc, NIBHEX_LF);
    std::size_t read = 0;
    std::size_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            encoder_encode_with(kernel, &enc, input.data(), bytes, &read, out.data(), room, &written));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    for (const Kernel& k : all_kernels()) {
        if (!kernel_supported(k)) continue;
        for (const auto& [family, end] : {std::pair{"lines/", LineEnd::kLf}, std::pair{"crlf/", LineEnd::kCrLf}}) {
            benchmark::RegisterBenchmark((family + std::string(k.name)).c_str(), lines_bench, k.encode, end)
                ->RangeMultiplier(16)
                ->Range(4096, 64 << 20);
        }
        benchmark::RegisterBenchmark((std::string("block/") + k.name).c_str(), block_bench, k.encode)
            ->Arg(128 * 1024);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
