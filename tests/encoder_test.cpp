// The listing encoder and every line kernel this CPU supports, against a
// listing built from the definition and against each other, with both line
// ends on every platform; the kernel choice; and the cutting of a block of
// output into the pieces that each write call takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guarded_buffer.hpp"
#include "listing_encoder.hpp"
#include "listing_reference.hpp"
#include "platform.hpp"

namespace nibhex {
namespace {

using test::GuardedBuffer;
using test::random_bytes;
using test::reference_listing;

std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) s += static_cast<char>(v);
    return s;
}

const unsigned char* as_bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

constexpr LineEnd kLineEnds[] = {LineEnd::kLf, LineEnd::kCrLf};

const char* text_of(LineEnd end) { return end == LineEnd::kCrLf ? "\r\n" : "\n"; }

// A listing written with newlines, its line ends made `end`.
std::string with_line_end(const std::string& listing, LineEnd end) {
    std::string out;
    for (char c : listing) {
        if (c == '\n') {
            out += text_of(end);
        } else {
            out += c;
        }
    }
    return out;
}

// One listing_put per byte, then listing_finish.
std::string listing_by_put(const std::string& input, LineEnd end) {
    ListingEncoder enc{};
    listing_init(enc, end);
    std::string out;
    char piece[listing_max_output(1, LineEnd::kCrLf)];
    for (char c : input) out.append(piece, listing_put(enc, static_cast<unsigned char>(c), piece));
    out.append(piece, listing_finish(enc, piece));
    return out;
}

struct EdgeCase {
    const char* name;
    std::string input;
    std::string listing;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCases, PutAndBlockGiveTheListing) {
    const EdgeCase& c = GetParam();
    for (const LineEnd end : kLineEnds) {
        const std::string want = with_line_end(c.listing, end);
        EXPECT_EQ(listing_by_put(c.input, end), want);
        for (const Kernel& k : all_kernels()) {
            if (!kernel_supported(k)) continue;
            ListingEncoder enc{};
            listing_init(enc, end);
            GuardedBuffer out(listing_max_output(c.input.size(), end));
            std::size_t n = listing_put_block_with(enc, k.encode, as_bytes(c.input), c.input.size(), out.data());
            n += listing_finish(enc, out.data() + n);
            EXPECT_EQ(out.str(n), want) << k.name;
        }
    }
}

const std::string k16 = "0123456789abcdef";
const std::string k16Digits = "03132333435363738393162636465666";

INSTANTIATE_TEST_SUITE_P(
    Listing, EdgeCases,
    ::testing::Values(
        EdgeCase{"Empty", "", ""},
        EdgeCase{"OneZeroByte", bytes_of({0x00}), "\tNIBHEX\t00\n"},
        EdgeCase{"LowNibbleFirst", bytes_of({0x12, 0x34, 0xAB}), "\tNIBHEX\t2143BA\n"},
        EdgeCase{"HighValuesAndNewline", bytes_of({0xFF, 0x80, 0x7F, 0x0A, 0x0D, 0x1A, 0x4A, 0x05, 0xF0}),
                 "\tNIBHEX\tFF08F7A0D0A1A4500F\n"},
        EdgeCase{"ExactlySixteen", k16, "\tNIBHEX\t" + k16Digits + "\n"},
        EdgeCase{"Seventeen", k16 + "H", "\tNIBHEX\t" + k16Digits + "\n\tNIBHEX\t84\n"},
        EdgeCase{"ThirtyTwo", k16 + k16, "\tNIBHEX\t" + k16Digits + "\n\tNIBHEX\t" + k16Digits + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Listing, EveryByteValueMatchesTheDefinition) {
    std::string all;
    for (unsigned v = 0; v < 256; ++v) all += static_cast<char>(v);
    for (const LineEnd end : kLineEnds) EXPECT_EQ(listing_by_put(all, end), reference_listing(all, text_of(end)));
}

// Every kernel against the scalar reference kernel, over line counts and input
// alignments, each into an output buffer of exactly its size.
TEST(Kernels, MatchScalarOverLengthsAndAlignments) {
    std::mt19937 rng(1);
    const std::string input = random_bytes(rng, 40 * kLineBytes + 64);
    for (const Kernel& k : all_kernels()) {
        if (!kernel_supported(k)) {
            std::printf("kernel %s: not supported by this CPU, skipped\n", k.name);
            continue;
        }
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
        {"avx512bw", kCpuAvx512Bw | kCpuAvx2},  // -mavx512f -mavx512bw, which include AVX2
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
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw), "avx512bw");
    EXPECT_EQ(chosen(kCpuSse2 | kCpuAvx512Bw), "sse2");  // AVX-512 without AVX2 is no real CPU
#elif defined(NIBHEX_HAVE_NEON_KERNEL)
    EXPECT_EQ(chosen(0), "neon");
#elif defined(NIBHEX_HAVE_SIMD128_KERNEL)
    EXPECT_EQ(chosen(0), "simd128");
#else
    EXPECT_EQ(chosen(0), "scalar");
#endif

    // On this machine: the first kernel in table order that this CPU supports.
    const auto first = std::find_if(all_kernels().begin(), all_kernels().end(), kernel_supported);
    ASSERT_NE(first, all_kernels().end());
    EXPECT_STREQ(best_kernel().name, first->name);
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
constexpr unsigned long long kXcr0Ymm = 0x6;    // SSE and AVX state
constexpr unsigned long long kXcr0Zmm = 0xE6;   // plus opmask, ZMM_Hi256, Hi16_ZMM
constexpr unsigned kLeaf1Ecx = kOsxsaveBit | kAvxBit;
constexpr unsigned kLeaf7Everything = kAvx2Bit | kAvx512FBit | kAvx512BwBit;

struct CpuCase {
    const char* name;
    CpuidWords words;
    unsigned features;
};

TEST(KernelChoice, FeaturesNeedTheCpuAndTheOsSavedState) {
    const CpuCase cases[] = {
        {"Everything", {7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kXcr0Zmm}, kCpuSse2 | kCpuAvx2 | kCpuAvx512Bw},
        {"NothingButSse2", {1, 0, kSse2Bit, 0, 0}, kCpuSse2},
        {"NoSse2", {7, kLeaf1Ecx, 0, kAvx2Bit, kXcr0Ymm}, kCpuAvx2},
        {"NoOsxsave", {7, kAvxBit, kSse2Bit, kLeaf7Everything, kXcr0Zmm}, kCpuSse2},
        {"NoAvxBit", {7, kOsxsaveBit, kSse2Bit, kLeaf7Everything, kXcr0Zmm}, kCpuSse2},
        {"YmmStateNotSaved", {7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, 0x3}, kCpuSse2},
        {"ZmmStateNotSaved", {7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kXcr0Ymm}, kCpuSse2 | kCpuAvx2},
        {"OpmaskStateMissing", {7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kXcr0Zmm & ~0x20ULL}, kCpuSse2 | kCpuAvx2},
        {"UpperZmmStateMissing", {7, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kXcr0Zmm & ~0x80ULL}, kCpuSse2 | kCpuAvx2},
        {"Avx512FWithoutBw", {7, kLeaf1Ecx, kSse2Bit, kAvx2Bit | kAvx512FBit, kXcr0Zmm}, kCpuSse2 | kCpuAvx2},
        {"Avx512BwWithoutF", {7, kLeaf1Ecx, kSse2Bit, kAvx2Bit | kAvx512BwBit, kXcr0Zmm}, kCpuSse2 | kCpuAvx2},
        {"NoLeaf7", {6, kLeaf1Ecx, kSse2Bit, kLeaf7Everything, kXcr0Zmm}, kCpuSse2},
    };
    for (const CpuCase& c : cases) EXPECT_EQ(features_from_cpuid(c.words), c.features) << c.name;
}
#endif

// The block put, fed random inputs cut at random points from every starting
// column, must write exactly what one put per byte writes, within the
// advertised bound.
TEST(BlockPut, EqualsOnePutPerByteFromAnyColumn) {
    std::mt19937 rng(3);
    for (const Kernel& k : all_kernels()) {
        if (!kernel_supported(k)) continue;
        for (int round = 0; round < 300; ++round) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 700)(rng);
            const std::string input = random_bytes(rng, length);
            const LineEnd end = kLineEnds[round % 2];
            ListingEncoder enc{};
            listing_init(enc, end);
            std::string listing;
            std::size_t i = 0;
            while (i < input.size()) {
                const std::size_t piece =
                    std::min(input.size() - i, std::uniform_int_distribution<std::size_t>(0, 80)(rng));
                GuardedBuffer out(listing_max_output(piece, end));
                listing.append(out.data(), listing_put_block_with(enc, k.encode, as_bytes(input) + i, piece,
                                                                  out.data()));
                i += piece;
                ASSERT_EQ(enc.column, i % kLineBytes);
            }
            char last[2];
            listing.append(last, listing_finish(enc, last));
            ASSERT_EQ(listing, listing_by_put(input, end))
                << k.name << ", length " << length << ", line end of " << line_end_size(end);
        }
    }
}

TEST(BlockPut, DefaultKernelMatchesTheDefinition) {
    std::mt19937 rng(4);
    for (std::size_t length : {0U, 1U, 15U, 16U, 17U, 31U, 32U, 33U, 4095U, 4096U, 65537U}) {
        const std::string input = random_bytes(rng, length);
        for (const LineEnd end : kLineEnds) {
            ListingEncoder enc{};
            listing_init(enc, end);
            std::vector<char> out(listing_max_output(length, end));
            std::size_t n = listing_put_block(enc, as_bytes(input), length, out.data());
            n += listing_finish(enc, out.data() + n);
            EXPECT_EQ(std::string(out.data(), n), reference_listing(input, text_of(end))) << "length " << length;
        }
    }
}

// A block cut into console-sized pieces: each piece non-empty and within the
// limit, and whatever a partial write leaves is written by the next calls,
// so that the pieces taken add up to the block, in order.
TEST(OutputPieces, AddUpToTheBlockWithinTheLimit) {
    std::mt19937 rng(5);
    const std::size_t most = platform::kMaxConsolePiece;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, most - 1, most, most + 1, 3 * most + 5,
                                   listing_max_output(128 * 1024, LineEnd::kCrLf)}) {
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
