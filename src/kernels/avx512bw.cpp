// AVX-512 BW kernel: two lines per 512-bit vector, the same widening and
// table lookup as the AVX2 kernel, with the nibble masking in one ternary op.
#include <immintrin.h>

#include "kernels.hpp"

namespace nibhex {

void encode_lines_avx512bw(const unsigned char* in, std::size_t lines, char* out) {
    if (lines == 0) return;
    static const char kDigits[64 + 1] = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    const __m512i digits = _mm512_loadu_si512(kDigits);
    const __m512i nibbles = _mm512_set1_epi16(0x0F0F);
    const __m256i digits256 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kDigits));
    const __m256i nibbles256 = _mm256_set1_epi16(0x0F0F);
    // A line's newline and the next line's prefix in one store; the next
    // line's digits then overwrite the 7 bytes past them.
    const __m128i joint = _mm_setr_epi8('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);
    constexpr int kOr_And = 0xA8;  // (a | b) & c, as a truth table over bits (a, b, c)
    constexpr __mmask64 kLowerHalf = 0x00000000FFFFFFFFULL;
    constexpr __mmask64 kUpperHalf = 0xFFFFFFFF00000000ULL;

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    std::size_t line = 0;
    // Pairs of lines, the last pair only if a line follows it.
    for (; line + 2 < lines; line += 2) {
        const __m512i w = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
        const __m512i idx = _mm512_ternarylogic_epi32(w, _mm512_slli_epi16(w, 4), nibbles, kOr_And);
        const __m512i d = _mm512_shuffle_epi8(digits, idx);
        // Each half's bytes alone, stored where its line's digits go.
        _mm512_mask_storeu_epi8(out + kLinePrefixSize, kLowerHalf, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLineChars - 1), joint);
        _mm512_mask_storeu_epi8(out + kLineChars + kLinePrefixSize - 32, kUpperHalf, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * kLineChars - 1), joint);
        in += 2 * kLineBytes;
        out += 2 * kLineChars;
    }
    // One or two lines remain, done with AVX2 operations; the last one ends
    // with a lone newline.
    for (; line < lines; ++line) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), nibbles256);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), _mm256_shuffle_epi8(digits256, idx));
        if (line + 1 < lines) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLineChars - 1), joint);
        } else {
            out[kLineChars - 1] = '\n';
        }
        in += kLineBytes;
        out += kLineChars;
    }
}

}  // namespace nibhex
