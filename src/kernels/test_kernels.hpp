// The kernels that the tests and fuzzers run, for their use only; no part of
// the library.
//
// Every kernel of the library that this CPU can run, and a kernel on
// blocks.hpp's driver that needs no instruction set: its blocks are filled
// one character at a time in plain C++. So the driver (the lines before the
// first 64-byte boundary, the whole periods, the lines after, every output
// alignment, both line ends, the floor and the ceiling) runs in the tests on
// any CPU, and only the block kernels' own instructions need one that has
// them. Not a kernel of
// the library: it is no faster than the scalar one that it stands on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.hpp"
#include "kernels.hpp"

namespace nibhex::test {

// The periods that the portable blocks kernel has listed, for the tests to
// see that large inputs did go through them.
inline std::size_t portable_periods_listed = 0;

// The periods of the portable kernel, for blocks.hpp's driver.
struct Blocks {
    template <LineEnd kEnd, std::size_t kLead>
    struct Periods {
        static void encode(const unsigned char* in, std::size_t periods, char* out) {
            using P = Period<kEnd>;
            // The AVX-512 VBMI kernel's plan, so that blocks are read and made
            // here as there.
            constexpr const PermutePlan<kEnd, kLead>& kPlan = kPermutePlan<kEnd, kLead>;
            // The AVX-512 kernels' aligned stores fault off a boundary; so does this.
            if (reinterpret_cast<std::uintptr_t>(out) % kBlock != 0) {
                std::fprintf(stderr, "blocks of output at %p, which is off a 64-byte boundary\n",
                             static_cast<void*>(out));
                std::abort();
            }
            for (; periods != 0; --periods, in += P::kBytes, out += P::kBlocks * kBlock) {
                for (std::size_t k = 0; k < P::kBlocks; ++k) {
                    char chars[2 * kBlock];
                    for (std::size_t j = 0; j < 32; ++j) {
                        const unsigned byte = in[kPlan.loads[k] + j];
                        chars[j] = kBlockDigits[byte & 0x0FU];
                        chars[32 + j] = kBlockDigits[byte >> 4];
                    }
                    std::memcpy(chars + kBlock, kBlockFraming, kBlock);
                    for (std::size_t i = 0; i < kBlock; ++i) out[kBlock * k + i] = chars[kPlan.code[k][i]];
                }
                ++portable_periods_listed;
            }
        }
    };
};

// The least that the driver takes, so that short inputs reach its every path;
// and a ceiling, past which it lists lines alone, within the tests' sizes.
constexpr std::size_t kPortableBlockMinLines = 2 * Period<LineEnd::kLf>::kLines;
constexpr std::size_t kPortableBlockMaxLines = 1088;

inline void encode_lines_portable_blocks(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Blocks, kPortableBlockMinLines, kPortableBlockMaxLines>(in, lines, out, end,
                                                                                   encode_lines_scalar);
}

constexpr Kernel kPortableBlocksKernel{"portable_blocks", encode_lines_portable_blocks, 0, 0};

// The kernels that the tests run on a CPU of these features (CpuFeature
// bits): those of the library that it can run, then the portable blocks one.
inline std::vector<Kernel> tested_kernels(unsigned features) {
    std::vector<Kernel> kernels;
    for (const Kernel& k : all_kernels()) {
        if (kernel_runs_with(k, features)) kernels.push_back(k);
    }
    kernels.push_back(kPortableBlocksKernel);
    return kernels;
}

// The features that the tests take this CPU to have: what it has. (Bits
// masked off here run the tests, and name the kernels in the summary, as a
// CPU without those features would.)
inline unsigned tested_features() { return cpu_features(); }

// The kernels that the tests run on this CPU.
inline std::vector<Kernel> tested_kernels() { return tested_kernels(tested_features()); }

// The line that names the library's kernels that tested_kernels(features)
// leaves out: "kernels not run on this CPU: avx512vbmi, avx512bw", or
// ": none".
inline std::string kernels_not_run_line(unsigned features) {
    const std::vector<Kernel> tested = tested_kernels(features);
    std::string names;
    for (const Kernel& k : all_kernels()) {
        bool run = false;
        for (const Kernel& t : tested) run = run || t.encode == k.encode;
        if (run) continue;
        if (!names.empty()) names += ", ";
        names += k.name;
    }
    return "kernels not run on this CPU: " + (names.empty() ? std::string("none") : names);
}

}  // namespace nibhex::test
