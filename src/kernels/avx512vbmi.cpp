// AVX-512 VBMI kernel: the AVX-512 BW line loop, and large inputs in aligned
// blocks of output (blocks.hpp).
//
// A block lists fewer than 32 input bytes. Their low nibbles and their high
// nibbles, side by side in one vector, become 64 digits by one lookup; then
// one two-source byte permute takes each character of the block from those
// digits or from a vector of the framing characters.
#include <immintrin.h>

#include <cstdint>

#include "blocks.hpp"
#include "kernels.hpp"

// GCC 12's own AVX-512 intrinsics (the 256-bit broadcast) trip its
// maybe-uninitialized check on their internal "undefined" operand.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace nibhex {

namespace {

// The framing characters, in the permute's second source: past the digits.
alignas(kBlock) constexpr char kFraming[kBlock] = "\tNIBHEX\r\n";

constexpr unsigned char framing_index(char c) {
    std::size_t i = 0;
    while (kFraming[i] != c) ++i;
    return static_cast<unsigned char>(kBlock + i);
}

template <LineEnd kEnd, std::size_t kLead>
struct Plan {
    using P = Period<kEnd>;
    // For each character of each block, where the permute takes it from.
    alignas(kBlock) unsigned char code[P::kBlocks][kBlock];
    std::uint32_t loads[P::kBlocks];  // where each block's 32 input bytes start in the period's

    constexpr Plan() : code{}, loads{} {
        for (std::size_t k = 0; k < P::kBlocks; ++k) {
            const std::size_t load = block_load<kEnd, kLead>(k);
            loads[k] = static_cast<std::uint32_t>(load);
            for (std::size_t i = 0; i < kBlock; ++i) {
                const Source s = block_source<kEnd, kLead>(k, i);
                if (!s.digit) {
                    code[k][i] = framing_index(s.fixed);
                    continue;
                }
                // Low nibbles' digits first, then the high nibbles'.
                code[k][i] = static_cast<unsigned char>(s.byte - load + (s.high ? 32 : 0));
            }
        }
    }
};

template <LineEnd kEnd, std::size_t kLead>
struct Periods {
    static constexpr Plan<kEnd, kLead> kPlan{};

    static void encode(const unsigned char* in, std::size_t periods, char* out) {
        using P = Period<kEnd>;
        const __m512i digits = _mm512_load_si512(kBlockDigits);
        const __m512i framing = _mm512_load_si512(kFraming);
        const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
        // The load in both halves: the upper one's words shifted right by 4
        // bring the high nibbles down.
        const __m512i shifts = _mm512_setr_epi64(0, 0, 0, 0, 0x0004000400040004, 0x0004000400040004,
                                                 0x0004000400040004, 0x0004000400040004);
        for (; periods != 0; --periods, in += P::kBytes, out += P::kBlocks * kBlock) {
            for (std::size_t k = 0; k < P::kBlocks; ++k) {
                const __m512i load = _mm512_broadcast_i64x4(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + kPlan.loads[k])));
                const __m512i nibbles = _mm512_and_si512(_mm512_srlv_epi16(load, shifts), low_nibbles);
                const __m512i block_digits = _mm512_shuffle_epi8(digits, nibbles);
                const __m512i code = _mm512_load_si512(kPlan.code[k]);
                _mm512_store_si512(out + kBlock * k, _mm512_permutex2var_epi8(block_digits, code, framing));
            }
        }
    }
};

// From 4 KiB of input on, blocks were faster than the line loop on Zen 4
// (1.1x at 4 KiB, 1.15-1.35x from 16 KiB to 1 MiB); at 2 KiB they were not.
constexpr std::size_t kBlockMinLines = 256;

}  // namespace

void encode_lines_avx512vbmi(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Periods, kBlockMinLines>(in, lines, out, end, encode_lines_avx512);
}

}  // namespace nibhex
