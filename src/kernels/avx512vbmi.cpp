// AVX-512 VBMI kernel: a 512-bit line loop, and large inputs in aligned
// blocks of output (blocks.hpp).
//
// Lines: four lines per 512-bit vector. As in the AVX2 kernel, the input's
// 64-bit quarters are reordered so that the in-lane interleave of low and
// high nibbles yields whole lines: lines 0 and 2 in one vector, 1 and 3 in the
// other. Only AVX-512 F and BW instructions, but only this kernel runs them:
// see dispatch.cpp.
//
// Blocks: a block lists fewer than 32 input bytes. Their low nibbles and
// their high nibbles, side by side in one vector, become 64 digits by one
// lookup; then one two-source byte permute takes each character of the block
// from those digits or from a vector of the framing characters (blocks.hpp's
// PermutePlan).
#include <immintrin.h>

#include <cstdint>

#include "blocks.hpp"
#include "kernels.hpp"
#include "lines.hpp"

// GCC 12's own AVX-512 intrinsics (the 256-bit broadcast and extract) trip its
// maybe-uninitialized check on their internal "undefined" operand.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace nibhex {

namespace {

// lines.hpp's loop: four lines a turn in 512-bit vectors, single lines with
// AVX2 operations, each byte widened to a word of its two nibbles.
template <LineEnd kEnd>
struct Lines {
    const __m512i digit_chars = _mm512_load_si512(kBlockDigits);
    const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
    const __m512i quarters = _mm512_setr_epi64(0, 2, 1, 3, 4, 6, 5, 7);
    const __m256i digit_chars256 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockDigits));
    const __m256i low_nibbles256 = _mm256_set1_epi8(0x0F);
    const __m128i joint_vector = _mm_load_si128(reinterpret_cast<const __m128i*>(joint_chars<kEnd>()));

    void joint(char* at) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), joint_vector); }

    void store_line(char* out, __m256i line_digits) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), line_digits);
        joint(out + kLineEndAt);
    }

    static constexpr std::size_t kGroup = 4;  // lines a turn, in one 512-bit vector
    void group(const unsigned char* in, char* out) const {
        const __m512i v = _mm512_permutexvar_epi64(quarters, _mm512_loadu_si512(in));
        const __m512i lo = _mm512_shuffle_epi8(digit_chars, _mm512_and_si512(v, low_nibbles));
        const __m512i hi = _mm512_shuffle_epi8(digit_chars, _mm512_and_si512(_mm512_srli_epi16(v, 4), low_nibbles));
        const __m512i even = _mm512_unpacklo_epi8(lo, hi);  // lines 0 and 2
        const __m512i odd = _mm512_unpackhi_epi8(lo, hi);   // lines 1 and 3
        store_line(out, _mm512_castsi512_si256(even));
        store_line(out + LineChars<kEnd>::value, _mm512_castsi512_si256(odd));
        store_line(out + 2 * LineChars<kEnd>::value, _mm512_extracti64x4_epi64(even, 1));
        store_line(out + 3 * LineChars<kEnd>::value, _mm512_extracti64x4_epi64(odd, 1));
    }

    void digits(const unsigned char* in, char* out) const {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), low_nibbles256);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize),
                            _mm256_shuffle_epi8(digit_chars256, idx));
    }
};

void encode_lines_avx512(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_loop<Lines<LineEnd::kLf>, Lines<LineEnd::kCrLf>>(in, lines, out, end);
}

// The periods of blocks.hpp's driver.
struct Blocks {
    template <LineEnd kEnd, std::size_t kLead>
    struct Periods {
        static void encode(const unsigned char* in, std::size_t periods, char* out) {
            using P = Period<kEnd>;
            const PermutePlan<kEnd, kLead>& plan = kPermutePlan<kEnd, kLead>;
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
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + plan.loads[k])));
                    const __m512i nibbles = _mm512_and_si512(_mm512_srlv_epi16(load, shifts), low_nibbles);
                    const __m512i block_digits = _mm512_shuffle_epi8(digits, nibbles);
                    const __m512i code = _mm512_load_si512(plan.code[k]);
                    _mm512_store_si512(out + kBlock * k, _mm512_permutex2var_epi8(block_digits, code, framing));
                }
            }
        }
    };
};

// From 4 KiB of input on, blocks were faster than the line loop on Zen 4
// (1.1x at 4 KiB, 1.15-1.35x from 16 KiB to 1 MiB); at 2 KiB they were not.
constexpr std::size_t kBlockMinLines = 256;

}  // namespace

void encode_lines_avx512vbmi(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Blocks, kBlockMinLines>(in, lines, out, end, encode_lines_avx512);
}

}  // namespace nibhex
