// The kernel table and the one-time choice of a kernel from the CPU's features.
#include <algorithm>
#include <array>
#include <atomic>

#include "kernels.hpp"

#if defined(NIBHEX_HAVE_X86_KERNELS)
#include <cpuid.h>
#endif

namespace nibhex {

namespace {

#if defined(NIBHEX_HAVE_X86_KERNELS)
// The OS state-save mask (XCR0). Only valid when CPUID reports OSXSAVE.
unsigned long long read_xcr0() {
    unsigned eax = 0;
    unsigned edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
}

CpuidLeaf hardware_cpuid(unsigned leaf, unsigned subleaf) {
    CpuidLeaf words{};
    __cpuid_count(leaf, subleaf, words.eax, words.ebx, words.ecx, words.edx);
    return words;
}

unsigned detect_features() {
    // 0 where the CPU has no CPUID (an i386 or early i486) or no leaf 1.
    if (__get_cpuid_max(0, nullptr) == 0) return 0;
    return features_from_cpuid(read_cpuid_words({hardware_cpuid, read_xcr0}));
}
#else
unsigned detect_features() { return 0; }
#endif

// Fastest first. The 512-bit line loop only where VBMI is there too, as
// base64 and simdutf choose their AVX-512 kernels: VBMI marks the CPUs whose
// 512-bit instructions run at the clock of the rest (Ice Lake, Zen 4 and
// later). Skylake-SP and Cascade Lake have AVX-512 BW without VBMI and slow
// their clock for 512-bit shuffles, which made that loop 8-38% slower than
// AVX2's there; but once the output leaves L1 their store rate limits them,
// and aligned 512-bit blocks were 1.33-1.77x faster than AVX2 lines at
// 64-128 KiB. So they take AVX2 lines, with AVX-512 BW blocks for large
// inputs. AVX2 blocks, where they were measured to pay (avx2_blocks_pay).
// The tests run every kernel that a CPU can.
constexpr std::array kKernels{
#if defined(NIBHEX_HAVE_X86_KERNELS)
    Kernel{"avx512vbmi", encode_lines_avx512vbmi, kCpuAvx512Vbmi | kCpuAvx512Bw | kCpuAvx2, 0},
    Kernel{"avx512bw", encode_lines_avx512bw, kCpuAvx512Bw | kCpuAvx2, 0},
    Kernel{"avx2blocks", encode_lines_avx2_blocks, kCpuAvx2, kCpuAvx2BlocksPay},
    Kernel{"avx2", encode_lines_avx2, kCpuAvx2, 0},
    Kernel{"sse2", encode_lines_sse2, kCpuSse2, 0},
#endif
#if defined(NIBHEX_HAVE_NEON_KERNEL)
    Kernel{"neon", encode_lines_neon, 0, 0},  // Advanced SIMD is part of AArch64
#endif
#if defined(NIBHEX_HAVE_SIMD128_KERNEL)
    Kernel{"simd128", encode_lines_simd128, 0, 0},  // the module is built for SIMD128 and needs it to load
#endif
    Kernel{"scalar", encode_lines_scalar, 0, 0},
};

}  // namespace

#if defined(NIBHEX_HAVE_X86_KERNELS)
CpuidWords read_cpuid_words(const CpuidReader& reader) {
    CpuidWords words{};
    const CpuidLeaf leaf0 = reader.cpuid(0, 0);
    words.max_leaf = leaf0.eax;  // the highest basic leaf
    words.vendor[0] = leaf0.ebx;
    words.vendor[1] = leaf0.edx;
    words.vendor[2] = leaf0.ecx;
    if (words.max_leaf < 1) return words;
    const CpuidLeaf leaf1 = reader.cpuid(1, 0);
    words.leaf1_eax = leaf1.eax;
    words.leaf1_ecx = leaf1.ecx;
    words.leaf1_edx = leaf1.edx;
    // Asked for a leaf past the highest, Intel's CPUs answer with the highest
    // one's words, which read as leaf 7's would claim what the CPU lacks.
    if (words.max_leaf >= 7) {
        const CpuidLeaf leaf7 = reader.cpuid(7, 0);
        words.leaf7_ebx = leaf7.ebx;
        words.leaf7_ecx = leaf7.ecx;
    }
    // XGETBV faults unless the OS has enabled it, which OSXSAVE tells.
    if ((words.leaf1_ecx & bit_OSXSAVE) != 0) words.xcr0 = reader.xcr0();
    return words;
}

namespace {

// Whether the AVX2 kernel's aligned blocks beat its line loop on this CPU:
// on AMD's Zen 3 only (family 19h without Zen 4's models). The line loop
// stores each 41-byte line with unaligned 32- and 16-byte stores; on a Zen 3
// EPYC each of the 5.75 stores of an eight-line turn that straddle a cache
// line cost about 2.4 whole ones (the turn took 37.8 cycles where 16.1 were
// modelled), and a trial of these blocks ran 1.35-1.5x the line loop from
// 4 KiB to 1 MiB (avx2.cpp). Elsewhere the line loop stays:
// - Zen 5 (family 1Ah), measured: split stores cost little; blocks were
//   0.6-0.8x the line loop up to 4 MiB, the program's 128 KiB block included
//   (docs/performance.md). Zen 4 is of the same kind by the AVX-512 BW
//   blocks' figures there (0.8x), and runs the VBMI kernel anyway.
// - Intel: not measured; the models put blocks at 1.17x the line loop's
//   cycles on Skylake and 1.7x on Haswell and Ice Lake client (vpblendvb is
//   two port-5 micro-ops there) while the output stays in L1.
// - Zen 1 and 2 (family 17h) and Hygon: not measured.
bool avx2_blocks_pay(const CpuidWords& words) {
    constexpr unsigned kAmd[3] = {0x68747541, 0x69746E65, 0x444D4163};  // "Auth" "enti" "cAMD"
    if (words.vendor[0] != kAmd[0] || words.vendor[1] != kAmd[1] || words.vendor[2] != kAmd[2]) return false;
    unsigned family = (words.leaf1_eax >> 8) & 0xFU;
    unsigned model = (words.leaf1_eax >> 4) & 0xFU;
    if (family == 0xF) {
        family += (words.leaf1_eax >> 20) & 0xFFU;
        model |= ((words.leaf1_eax >> 16) & 0xFU) << 4;
    }
    // Zen 3: models 00h-0Fh (Milan, Chagall) and 20h-5Fh (Vermeer, Rembrandt,
    // Cezanne); Zen 4 has 10h-1Fh, 60h-7Fh and A0h-AFh.
    return family == 0x19 && (model <= 0x0F || (model >= 0x20 && model <= 0x5F));
}

}  // namespace

unsigned features_from_cpuid(const CpuidWords& words) {
    unsigned features = 0;
    if ((words.leaf1_edx & bit_SSE2) != 0) features |= kCpuSse2;

    // Wide registers are usable only if the OS saves them on context switches;
    // without OSXSAVE, XCR0 cannot be read and nothing wider than SSE is safe.
    const bool osxsave = (words.leaf1_ecx & bit_OSXSAVE) != 0;
    const bool avx = (words.leaf1_ecx & bit_AVX) != 0;
    if (!osxsave || !avx || words.max_leaf < 7) return features;
    constexpr unsigned long long kYmmState = 0x6;   // SSE and AVX state
    constexpr unsigned long long kZmmState = 0xE6;  // plus opmask and both ZMM halves
    if ((words.xcr0 & kYmmState) != kYmmState) return features;

    if ((words.leaf7_ebx & bit_AVX2) != 0) {
        features |= kCpuAvx2;
        if (avx2_blocks_pay(words)) features |= kCpuAvx2BlocksPay;
    }
    if ((words.leaf7_ebx & bit_AVX512F) != 0 && (words.leaf7_ebx & bit_AVX512BW) != 0 &&
        (words.xcr0 & kZmmState) == kZmmState) {
        features |= kCpuAvx512Bw;
        constexpr unsigned kVbmiBit = 1U << 1;  // leaf 7 ECX
        if ((words.leaf7_ecx & kVbmiBit) != 0) features |= kCpuAvx512Vbmi;
    }
    return features;
}
#endif

// The first use detects and chooses; threads that meet there each compute the
// same answer, so plain atomic stores make it race-free without a lock or a
// guarded static (whose runtime would tie the library to the C++ one).
namespace {
constexpr unsigned kFeaturesKnown = 1U << 31;
std::atomic<unsigned> detected_features{0};
std::atomic<const Kernel*> chosen_kernel{nullptr};
}  // namespace

unsigned cpu_features() {
    unsigned features = detected_features.load(std::memory_order_relaxed);
    if ((features & kFeaturesKnown) == 0) {
        features = detect_features() | kFeaturesKnown;
        detected_features.store(features, std::memory_order_relaxed);
    }
    return features & ~kFeaturesKnown;
}

std::span<const Kernel> all_kernels() { return kKernels; }

bool kernel_supported(const Kernel& kernel) { return kernel_runs_with(kernel, cpu_features()); }

const Kernel& choose_kernel(unsigned features) {
    // The scalar kernel, last, needs nothing, so the search always succeeds.
    return *std::find_if(kKernels.begin(), kKernels.end(),
                         [features](const Kernel& k) {
                             const unsigned wanted = k.needs | k.prefer;
                             return (features & wanted) == wanted;
                         });
}

const Kernel& best_kernel() {
    const Kernel* best = chosen_kernel.load(std::memory_order_acquire);
    if (best == nullptr) {
        best = &choose_kernel(cpu_features());
        chosen_kernel.store(best, std::memory_order_release);
    }
    return *best;
}

}  // namespace nibhex
