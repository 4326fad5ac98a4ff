// AVX-512 VBMI kernel: the AVX-512 BW line loop, and large inputs in aligned
// blocks of output (blocks.hpp).
//
// A block lists fewer than 32 input bytes. Their low nibbles and their high
// nibbles, side by side in one vector, become 64 digits by one lookup; then
// one two-source byte permute takes each character of the block from those
// digits or from a vector of the framing characters (blocks.hpp's
// PermutePlan).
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

template <LineEnd kEnd, std::size_t kLead>
struct Periods {
    static constexpr PermutePlan<kEnd, kLead> kPlan{};

    static void encode(const unsigned char* in, std::size_t periods, char* out) {
        using P = Period<kEnd>;
        const __m512i digits = _mm512_load_si512(kBlockDigits);
        const __m512i framing = _mm512_load_si512(kBlockFraming);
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
