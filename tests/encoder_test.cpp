// Every line kernel this CPU supports, and blocks.hpp's driver on a kernel
// that any CPU runs, against the scalar one and the definition, with both
// line ends on every platform; the kernel choice, over recorded CPUs; and
// the cutting of a block of output into the pieces that each write call
// takes. The library's functions over every kernel are library_test.cpp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guarded_buffer.hpp"
#include "kernels/kernels.hpp"
#include "kernels/test_kernels.hpp"
#include "listing_reference.hpp"
#include "platform.hpp"

namespace nibhex {
namespace {

using test::GuardedBuffer;
using test::random_bytes;
using test::reference_listing;

const unsigned char* as_bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

constexpr LineEnd kLineEnds[] = {LineEnd::kLf, LineEnd::kCrLf};

const char* text_of(LineEnd end) { return end == LineEnd::kCrLf ? "\r\n" : "\n"; }

// Every kernel against the scalar reference kernel, over line counts and input
// alignments, each into an output buffer of exactly its size.
TEST(Kernels, MatchScalarOverLengthsAndAlignments) {
    std::mt19937 rng(1);
    const std::string input = random_bytes(rng, 40 * kLineBytes + 64);
    std::printf("%s\n", test::kernels_not_run_line(test::tested_features()).c_str());
    for (const Kernel& k : test::tested_kernels()) {
        for (const LineEnd end : kLineEnds) {
            for (std::size_t lines = 0; lines <= 40; ++lines) {
                for (std::size_t offset = 0; offset < 64; offset += lines < 8 ? 1 : 7) {
                    const auto* in = as_bytes(input) + offset;
                    GuardedBuffer want(lines * line_chars(end));
                    GuardedBuffer got(lines * line_chars(end));
                    encode_lines_scalar(in, lines, want.data(), end);
                    k.encode(in, lines, got.data(), end);
                    ASSERT_EQ(got.str(got.size()), want.str(want.size()))
                        << k.name << ", " << lines << " lines at offset " << offset << ", line end of "
                        << line_end_size(end);
                }
            }
        }
    }
}

// Large inputs, where a kernel may switch to aligned blocks of output: line
// counts around its periods and thresholds, at every output alignment, with
// nothing written before or after the listing. The portable blocks kernel
// takes blocks from 128 lines up to 1088, on any CPU; there, only a few lines
// at either end are left to the line kernel, and past 1088 all of them. (The
// AVX2 blocks' ceiling, 65536 lines, at a few alignments only.)
TEST(Kernels, MatchScalarOnLargeInputsAtEveryOutputAlignment) {
    constexpr std::size_t kLineCounts[] = {127,  128,  129,  191,  192,  193,  200,   255,   256,   257,  319,
                                           320,  321,  1023, 1024, 1025, 1087, 1088,  1089,  1151,  2111, 65535,
                                           65536, 65537};
    constexpr std::size_t kBlock = 64;
    constexpr char kUntouched = '#';
    std::mt19937 rng(3);
    const std::string input = random_bytes(rng, 65537 * kLineBytes + 3);
    for (const LineEnd end : kLineEnds) {
        for (const std::size_t lines : kLineCounts) {
            const std::size_t size = lines * line_chars(end);
            const auto* in = as_bytes(input) + lines % 4;
            GuardedBuffer want(size);
            encode_lines_scalar(in, lines, want.data(), end);
            GuardedBuffer got(size + kBlock - 1);
            const auto base = reinterpret_cast<std::uintptr_t>(got.data()) % kBlock;
            for (const Kernel& k : test::tested_kernels()) {
                for (std::size_t alignment = 0; alignment < kBlock; alignment += lines < 4096 ? 1 : 21) {
                    const std::size_t start = (alignment + kBlock - base) % kBlock;
                    std::memset(got.data(), kUntouched, got.size());
                    test::portable_periods_listed = 0;
                    k.encode(in, lines, got.data() + start, end);
                    if (k.encode == test::kPortableBlocksKernel.encode) {
                        const std::size_t period =
                            end == LineEnd::kLf ? Period<LineEnd::kLf>::kLines : Period<LineEnd::kCrLf>::kLines;
                        if (lines < test::kPortableBlockMinLines || lines > test::kPortableBlockMaxLines) {
                            ASSERT_EQ(test::portable_periods_listed, 0U)
                                << lines << " lines, output at " << alignment << ": blocks outside their sizes";
                        } else {
                            ASSERT_LE(lines - test::portable_periods_listed * period, 2 * period)
                                << lines << " lines, output at " << alignment << ": too few in blocks";
                        }
                    }
                    const std::string all = got.str(got.size());
                    ASSERT_EQ(all.substr(start, size), want.str(size))
                        << k.name << ", " << lines << " lines, output at " << alignment << " past a 64-byte boundary, "
                        << "line end of " << line_end_size(end);
                    ASSERT_EQ(all.find_first_not_of(kUntouched), start) << k.name << " wrote before its output";
                    ASSERT_EQ(all.find_last_not_of(kUntouched), start + size - 1)
                        << k.name << " wrote after its output";
                }
            }
        }
    }
}

TEST(Kernels, ScalarMatchesTheDefinition) {
    std::mt19937 rng(2);
    const std::string input = random_bytes(rng, 64 * kLineBytes);
    for (const LineEnd end : kLineEnds) {
        GuardedBuffer out(64 * line_chars(end));
        encode_lines_scalar(as_bytes(input), 64, out.data(), end);
        EXPECT_EQ(out.str(out.size()), reference_listing(input, text_of(end)));
    }
}

TEST(Kernels, BestIsSupportedAndScalarIsLast) {
    EXPECT_TRUE(kernel_supported(best_kernel()));
    EXPECT_EQ(all_kernels().back().encode, &encode_lines_scalar);
    EXPECT_EQ(all_kernels().back().needs, 0U);
}

// What each kernel's code is compiled for, by name: its needs must cover all
// of it, or the kernel could run on a CPU without those instructions. A
// kernel missing from this table fails too, so that a new one is added here.
TEST(KernelChoice, EachKernelNeedsEveryInstructionSetItUses) {
    const struct {
        const char* name;
        unsigned uses;
    } compiled_for[] = {
        {"avx512vbmi", kCpuAvx512Vbmi | kCpuAvx512Bw | kCpuAvx2},  // -mavx512vbmi too
        {"avx512bw", kCpuAvx512Bw | kCpuAvx2},  // -mavx512f -mavx512bw, which include AVX2
        {"avx2blocks", kCpuAvx2},
        {"avx2", kCpuAvx2},
        {"sse2", kCpuSse2},
        {"neon", 0},     // part of every AArch64 CPU
        {"simd128", 0},  // the WebAssembly module is built for it as a whole
        {"scalar", 0},
    };
    for (const Kernel& k : all_kernels()) {
        const auto* entry = std::find_if(std::begin(compiled_for), std::end(compiled_for),
                                         [&](const auto& c) { return std::string(c.name) == k.name; });
        ASSERT_NE(entry, std::end(compiled_for)) << "kernel " << k.name << " is not in this table";
        EXPECT_EQ(k.needs & entry->uses, entry->uses) << k.name;
    }
}

// The kernel chosen for a set of features is the first in table order that
// they allow: never one whose needs are missing, never a slower one than
// they allow.
TEST(KernelChoice, FirstKernelThatTheFeaturesAllow) {
    const auto chosen = [](unsigned features) { return std::string(choose_kernel(features).name); };
#if defined(NIBHEX_HAVE_X86_KERNELS)
    EXPECT_EQ(chosen(0), "scalar");
    EXPECT_EQ(chosen(kCpuSse2), "sse2");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2), "avx2");
    EXPECT_EQ(chosen(kCpuAvx2), "avx2");
    // AVX2 blocks where they pay, and never without AVX2 or before AVX-512.
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2 | kCpuAvx2BlocksPay), "avx2blocks");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2BlocksPay), "sse2");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw | kCpuAvx512Vbmi | kCpuAvx2BlocksPay), "avx512vbmi");
    // Without VBMI (Skylake-SP, Cascade Lake) the kernel of AVX2 lines.
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw), "avx512bw");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw | kCpuAvx512Vbmi), "avx512vbmi");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx512Bw | kCpuAvx512Vbmi), "sse2");  // AVX-512 without AVX2 is no real CPU
#elif defined(NIBHEX_HAVE_NEON_KERNEL)
    EXPECT_EQ(chosen(0), "neon");
#elif defined(NIBHEX_HAVE_SIMD128_KERNEL)
    EXPECT_EQ(chosen(0), "simd128");
#else
    EXPECT_EQ(chosen(0), "scalar");
#endif

    // On this machine: the choice for this CPU's features, which it can run.
    EXPECT_STREQ(best_kernel().name, choose_kernel(cpu_features()).name);
    EXPECT_TRUE(kernel_supported(best_kernel()));
}

#if defined(NIBHEX_HAVE_X86_KERNELS) && defined(__linux__)
// What the detection reads agrees with the CPU flags that Linux reports,
// which it clears itself where the OS does not save a feature's registers.
TEST(KernelChoice, DetectionAgreesWithProcCpuinfo) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("flags", 0), 0U) << "no flags line in /proc/cpuinfo";
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    const unsigned features = cpu_features();
    EXPECT_EQ((features & kCpuSse2) != 0, flags.count("sse2") == 1);
    EXPECT_EQ((features & kCpuAvx2) != 0, flags.count("avx2") == 1);
    EXPECT_EQ((features & kCpuAvx512Bw) != 0, flags.count("avx512f") == 1 && flags.count("avx512bw") == 1);
    EXPECT_EQ((features & kCpuAvx512Vbmi) != 0, (features & kCpuAvx512Bw) != 0 && flags.count("avx512vbmi") == 1);
}
#endif

#if defined(NIBHEX_HAVE_X86_KERNELS)
// The features allowed by what CPUID and XCR0 report. Bit positions as the
// Intel manual gives them.
constexpr unsigned kSse2Bit = 1U << 26;         // leaf 1 EDX
constexpr unsigned kOsxsaveBit = 1U << 27;      // leaf 1 ECX
constexpr unsigned kAvxBit = 1U << 28;          // leaf 1 ECX
constexpr unsigned kAvx2Bit = 1U << 5;          // leaf 7 EBX
constexpr unsigned kAvx512FBit = 1U << 16;      // leaf 7 EBX
constexpr unsigned kAvx512BwBit = 1U << 30;     // leaf 7 EBX
constexpr unsigned kVbmiBit = 1U << 1;          // leaf 7 ECX
constexpr unsigned long long kXcr0Ymm = 0x6;    // SSE and AVX state
constexpr unsigned long long kXcr0Zmm = 0xE6;   // plus opmask, ZMM_Hi256, Hi16_ZMM
constexpr unsigned kLeaf1Ecx = kOsxsaveBit | kAvxBit;
constexpr unsigned kLeaf7Everything = kAvx2Bit | kAvx512FBit | kAvx512BwBit;

struct CpuCase {
    const char* name;
    CpuidWords words;
    unsigned features;
};

// The words of a CPU of no vendor that the choice names.
constexpr CpuidWords words_of(unsigned max_leaf, unsigned leaf1_ecx, unsigned leaf1_edx, unsigned leaf7_ebx,
                              unsigned leaf7_ecx, unsigned long long xcr0) {
    return {max_leaf, leaf1_ecx, leaf1_edx, leaf7_ebx, leaf7_ecx, xcr0, {0, 0, 0}, 0};
}

TEST(KernelChoice, FeaturesNeedTheCpuAndTheOsSavedState) {
    const CpuCase cases[] = {
        {"Everything", words_of(7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm),
         kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw | kCpuAvx512Vbmi},
        {"SkylakeSp", words_of(22, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, 0, kXcr0Zmm), kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw},
        {"NothingButSse2", words_of(1, 0, kSse2Bit, 0, 0, 0), kCpuSse2},
        {"NoSse2", words_of(7, kLeaf1Ecx, 0, kAvx2Bit, kVbmiBit, kXcr0Ymm), kCpuAvx2},
        {"NoOsxsave", words_of(7, kAvxBit, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm), kCpuSse2},
        {"NoAvxBit", words_of(7, kOsxsaveBit, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm), kCpuSse2},
        {"YmmStateNotSaved", words_of(7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, 0x3), kCpuSse2},
        {"ZmmStateNotSaved", words_of(7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Ymm), kCpuSse2 | kCpuAvx2},
        {"OpmaskStateMissing", words_of(7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm & ~0x20ULL), kCpuSse2 | kCpuAvx2},
        {"UpperZmmStateMissing", words_of(7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm & ~0x80ULL), kCpuSse2 | kCpuAvx2},
        {"Avx512FWithoutBw", words_of(7, kLeaf1Ecx, kSse2Bit, kAvx2Bit | kAvx512FBit, kVbmiBit, kXcr0Zmm), kCpuSse2 | kCpuAvx2},
        {"Avx512BwWithoutF", words_of(7, kLeaf1Ecx, kSse2Bit, kAvx2Bit | kAvx512BwBit, kVbmiBit, kXcr0Zmm), kCpuSse2 | kCpuAvx2},
        {"NoLeaf7", words_of(6, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kVbmiBit, kXcr0Zmm), kCpuSse2},
    };
    for (const CpuCase& c : cases) EXPECT_EQ(features_from_cpuid(c.words), c.features) << c.name;
}

// CPUs' leaves as they report them, read as the detection reads the CPU's
// own, to the kernel chosen. A leaf past the highest basic one gets, as on
// Intel's CPUs, the highest one's words (AMD's give zeros); a leaf not
// recorded, zeros.
struct RecordedLeaf {
    unsigned leaf;
    CpuidLeaf words;
};

struct RecordedCpu {
    const char* name;
    std::vector<RecordedLeaf> leaves;  // leaf 0 first: the highest basic leaf, and the vendor
    unsigned long long xcr0;
    const char* kernel;
};

constexpr unsigned kIntelEbx = 0x756E6547;  // "Genu"
constexpr CpuidLeaf kIntel{0, kIntelEbx, 0x6C65746E, 0x49656E69};
constexpr CpuidLeaf kAmd{0, 0x68747541, 0x444D4163, 0x69746E65};
constexpr CpuidLeaf kHygon{0, 0x6F677948, 0x656E6975, 0x6E65476E};  // "HygonGenuine"

constexpr CpuidLeaf with_max(CpuidLeaf vendor, unsigned max_leaf) {
    vendor.eax = max_leaf;
    return vendor;
}

const RecordedCpu* recorded = nullptr;
unsigned highest_leaf_read = 0;  // of the basic leaves
bool xcr0_read = false;

CpuidLeaf recorded_words(unsigned leaf) {
    for (const RecordedLeaf& r : recorded->leaves) {
        if (r.leaf == leaf) return r.words;
    }
    return {};
}

CpuidLeaf recorded_cpuid(unsigned leaf, unsigned subleaf) {
    EXPECT_EQ(subleaf, 0U) << "leaf " << leaf;
    constexpr unsigned kExtended = 0x80000000;
    if (leaf >= kExtended) return leaf == kExtended ? CpuidLeaf{kExtended + 8, 0, 0, 0} : CpuidLeaf{};
    highest_leaf_read = std::max(highest_leaf_read, leaf);
    const CpuidLeaf leaf0 = recorded_words(0);
    if (leaf > leaf0.eax) return leaf0.ebx == kIntelEbx ? recorded_words(leaf0.eax) : CpuidLeaf{};
    return recorded_words(leaf);
}

unsigned long long recorded_xcr0() {
    xcr0_read = true;
    return recorded->xcr0;
}

TEST(KernelChoice, RecordedCpusGetTheirKernel) {
    // Some CPUs more than once, under different OSes.
    const std::vector<RecordedLeaf> zen4 = {{0, with_max(kAmd, 0x10)},
                                            {1, {0x00A60F12, 0x00200800, 0x7EF8320B, 0x178BFBFF}},
                                            {7, {1, 0xF1BF97A9, 0x00405FCE, 0x10000010}}};
    const std::vector<RecordedLeaf> zen5 = {{0, with_max(kAmd, 0x1C)},
                                            {1, {0x00B00F21, 0x04100800, 0xFFFA3203, 0x178BFBFD}},
                                            {7, {1, 0xF1BF07AB, 0x00405FC6, 0x8C000110}}};
    // AMD's AVX2 CPUs, by family (leaf 1 EAX) and their leaf 7.
    const RecordedLeaf zen3_leaf7{7, {0, 0x219C97A9, 0x0040069C, 0x00000010}};
    const RecordedLeaf zen2_leaf7{7, {0, 0x219C91A9, 0x00400004, 0x00000000}};
    const auto amd = [](unsigned leaf1_eax, RecordedLeaf leaf7) {
        return std::vector<RecordedLeaf>{
            {0, with_max(kAmd, 0x10)}, {1, {leaf1_eax, 0x00200800, 0x7ED8320B, 0x178BFBFF}}, leaf7};
    };
    const CpuidLeaf ice_lake_leaf1{0x000606A6, 0x00200800, 0x7FFEFBFF, 0xBFEBFBFF};
    const RecordedLeaf ice_lake_leaf7{7, {0, 0xF3BFB7EF, 0x40417F5E, 0xBC040412}};
    CpuidLeaf no_osxsave = ice_lake_leaf1;
    no_osxsave.ecx &= ~kOsxsaveBit;
    const RecordedCpu cpus[] = {
        // Zen 3, the one family where AVX2 blocks were measured to pay.
        {"Zen 3 (Ryzen 9 5950X, family 19h model 21h): AVX2, no AVX-512", amd(0x00A20F10, zen3_leaf7), 0x207,
         "avx2blocks"},
        {"Zen 3 (EPYC 7763, model 01h)", amd(0x00A00F11, zen3_leaf7), 0x207, "avx2blocks"},
        {"Zen 3 (Ryzen 7 5800H, model 50h)", amd(0x00A50F00, zen3_leaf7), 0x207, "avx2blocks"},
        {"Zen 3+ (Ryzen 7 6800H, model 44h)", amd(0x00A40F41, zen3_leaf7), 0x207, "avx2blocks"},
        {"Zen 3, an OS that saves no AVX state", amd(0x00A20F10, zen3_leaf7), 0x3, "sse2"},
        // And the others keep the line loop.
        {"Zen 2 (EPYC 7742, family 17h model 31h)", amd(0x00830F10, zen2_leaf7), 0x207, "avx2"},
        {"Zen 2 (Ryzen 9 3950X, model 71h)", amd(0x00870F10, zen2_leaf7), 0x207, "avx2"},
        {"Zen 4 (Ryzen 7 7840U, model 74h), AVX-512 hidden by a hypervisor", amd(0x00A70F41, zen3_leaf7), 0x207,
         "avx2"},
        {"Zen 4 (EPYC 9654, model 11h), AVX-512 hidden by a hypervisor", amd(0x00A10F11, zen3_leaf7), 0x207, "avx2"},
        {"Zen 5, an OS that saves no AVX-512 state", zen5, 0x7, "avx2"},
        {"Hygon Dhyana (family 18h), a Zen 1 of another vendor",
         {{0, with_max(kHygon, 0xD)}, {1, {0x00900F01, 0x00200800, 0x7ED8320B, 0x178BFBFF}}, zen2_leaf7}, 0x7,
         "avx2"},
        {"Haswell (Core i7-4770): AVX2",
         {{0, with_max(kIntel, 0xD)}, {1, {0x000306C3, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF}},
          {7, {0, 0x000027AB, 0, 0x9C000000}}},
         0x7, "avx2"},
        {"Alder Lake (Core i9-12900K): AVX2, no AVX-512",
         {{0, with_max(kIntel, 0x20)}, {1, {0x00090672, 0x00800800, 0x7FFAFBFF, 0xBFEBFBFF}},
          {7, {0, 0x239CA7EB, 0x98C007BC, 0xFC1CC410}}},
         0x207, "avx2"},
        {"Skylake-SP (Xeon Gold 6148): AVX-512 BW, no VBMI",
         {{0, with_max(kIntel, 0x16)}, {1, {0x00050654, 0x00200800, 0x7FFEFBFF, 0xBFEBFBFF}},
          {7, {0, 0xD39FFFFB, 0x00000018, 0x0C000000}}},
         0x2FF, "avx512bw"},
        {"Ice Lake-SP (Xeon Platinum 8380): VBMI",
         {{0, with_max(kIntel, 0x1B)}, {1, ice_lake_leaf1}, ice_lake_leaf7}, 0x2E7, "avx512vbmi"},
        {"Zen 4 (Ryzen 9 7950X): VBMI", zen4, 0x2E7, "avx512vbmi"},
        {"Zen 5 (EPYC, under a hypervisor): VBMI", zen5, 0xE7, "avx512vbmi"},
        {"Pentium 4 (Prescott): leaf 5 the highest, SSE2",
         {{0, with_max(kIntel, 5)}, {1, {0x00000F41, 0x00010800, 0x0000441D, 0xBFEBFBFF}}, {5, {0x40, 0x40, 0, 0}}},
         0, "sse2"},
        // The firmware's "Limit CPUID Maxval": leaf 7 would get leaf 2's
        // words, whose EBX has the AVX2 bit.
        {"Sandy Bridge (Core i7-2600K), CPUID limited to leaf 2: AVX, no AVX2",
         {{0, with_max(kIntel, 2)}, {1, {0x000206A7, 0x00100800, 0x1FBAE3FF, 0xBFEBFBFF}},
          {2, {0x76035A01, 0x00F0B0FF, 0, 0x00CA0000}}},
         0x7, "sse2"},
        {"Zen 4, an OS that saves no AVX-512 state", zen4, 0x7, "avx2"},
        {"Ice Lake-SP, an OS that has not enabled XSAVE (OSXSAVE clear)",
         {{0, with_max(kIntel, 0x1B)}, {1, no_osxsave}, ice_lake_leaf7}, 0x2E7, "sse2"},
    };
    for (const RecordedCpu& cpu : cpus) {
        recorded = &cpu;
        highest_leaf_read = 0;
        xcr0_read = false;
        const CpuidWords words = read_cpuid_words({recorded_cpuid, recorded_xcr0});
        EXPECT_STREQ(choose_kernel(features_from_cpuid(words)).name, cpu.kernel) << cpu.name;
        EXPECT_LE(highest_leaf_read, cpu.leaves.front().words.eax) << cpu.name << ": a leaf past the highest read";
        const bool osxsave = (recorded_words(1).ecx & kOsxsaveBit) != 0;
        EXPECT_EQ(xcr0_read, osxsave) << cpu.name << ": XGETBV, which faults without OSXSAVE";
    }
    recorded = nullptr;
}
#endif

// The summary's line names the library's kernels that the tests leave out
// for want of a feature, and only those.
TEST(KernelChoice, KernelsNotRunAreNamed) {
#if defined(NIBHEX_HAVE_X86_KERNELS)
    const unsigned all = kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw | kCpuAvx512Vbmi;
    EXPECT_EQ(test::kernels_not_run_line(all), "kernels not run on this CPU: none");
    EXPECT_EQ(test::kernels_not_run_line(all & ~kCpuAvx512Vbmi), "kernels not run on this CPU: avx512vbmi");
    EXPECT_EQ(test::kernels_not_run_line(kCpuSse2 | kCpuAvx2),
              "kernels not run on this CPU: avx512vbmi, avx512bw");
    EXPECT_EQ(test::kernels_not_run_line(0),
              "kernels not run on this CPU: avx512vbmi, avx512bw, avx2blocks, avx2, sse2");
#else
    // Elsewhere every kernel runs on every CPU that runs the program.
    EXPECT_EQ(test::kernels_not_run_line(0), "kernels not run on this CPU: none");
#endif
}

// A block cut into console-sized pieces: each piece non-empty and within the
// limit, and whatever a partial write leaves is written by the next calls,
// so that the pieces taken add up to the block, in order.
TEST(OutputPieces, AddUpToTheBlockWithinTheLimit) {
    std::mt19937 rng(5);
    const std::size_t most = platform::kMaxConsolePiece;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, most - 1, most, most + 1, 3 * most + 5,
                                   std::size_t{2 * 128 * 1024 + 10 * 8 * 1024 + 2}}) {
        const std::string block = random_bytes(rng, size);
        // A call takes the whole piece, or a part of it, as a slow device may.
        for (const std::size_t takes_at_most : {size + 1, most / 3 + 1, std::size_t{7}}) {
            platform::Pieces pieces{block.data(), block.size(), most};
            std::string written;
            while (pieces.left > 0 && written.size() <= block.size()) {
                const std::size_t piece = platform::piece_size(pieces);
                ASSERT_GT(piece, 0U);
                ASSERT_LE(piece, most);
                const std::size_t taken = std::min(piece, takes_at_most);
                written.append(pieces.next, taken);
                platform::piece_taken(pieces, taken);
            }
            EXPECT_TRUE(written == block) << "block of " << size << ", calls taking at most " << takes_at_most;
        }
    }
}

}  // namespace
}  // namespace nibhex
