// Wall-clock time of every line kernel this CPU supports on the same 1 MiB of
// random whole lines, and its ratio to the scalar kernel's. Needs nothing but
// the standard library, so that it runs where Google Benchmark is not built,
// such as a cross build under an emulator.
//
//   kernel_times [rounds, default 9]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernels/kernels.hpp"

int main(int argc, char** argv) {
    using namespace nibhex;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    constexpr std::size_t kLines = (std::size_t{1} << 20) / kLineBytes;
    std::vector<unsigned char> in(kLines * kLineBytes);
    std::mt19937 rng(42);
    for (auto& b : in) b = static_cast<unsigned char>(rng());
    std::vector<char> out(kLines * line_chars(kPlatformLineEnd));

    // Median of the rounds, each kernel in turn within a round.
    std::vector<std::vector<double>> seconds(all_kernels().size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < all_kernels().size(); ++k) {
            if (!kernel_supported(all_kernels()[k])) continue;
            const auto t0 = std::chrono::steady_clock::now();
            all_kernels()[k].encode(in.data(), kLines, out.data(), kPlatformLineEnd);
            const auto t1 = std::chrono::steady_clock::now();
            seconds[k].push_back(std::chrono::duration<double>(t1 - t0).count());
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double scalar = median(seconds.back());
    std::printf("%-10s %12s %10s %10s\n", "kernel", "median ms", "MB/s", "x scalar");
    for (std::size_t k = 0; k < all_kernels().size(); ++k) {
        if (seconds[k].empty()) continue;
        const double s = median(seconds[k]);
        std::printf("%-10s %12.3f %10.1f %10.3f\n", all_kernels()[k].name, s * 1e3, static_cast<double>(in.size()) / s / 1e6,
                    s / scalar);
    }
    return 0;
}
