// AVX2 kernel. Two lines per 256-bit vector: the input's 64-bit quarters are
// reordered (0, 2, 1, 3) so that the in-lane interleave of low and high
// nibbles yields the first line's 32 digits in one vector and the second's in
// the other. Low nibble first is the operand order of the interleave.
#include <immintrin.h>

#include "kernels.hpp"

namespace nibhex {

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out) {
    if (lines == 0) return;
    const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                            'E', 'F', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                            'C', 'D', 'E', 'F');
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    // A line's newline and the next line's prefix in one store; the next
    // line's digits then overwrite the 7 bytes past them.
    const __m128i joint = _mm_setr_epi8('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);
    constexpr int kQuartersInterleaved = 0xD8;  // 64-bit quarters 0, 2, 1, 3

    // Two lines, each followed by its newline and the next line's prefix.
    const auto two_lines = [&](const unsigned char* src, char* dst) {
        const __m256i v = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)),
                                                   kQuartersInterleaved);
        const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, low_nibbles));
        const __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kLinePrefixSize), _mm256_unpacklo_epi8(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kLineChars - 1), joint);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kLineChars + kLinePrefixSize),
                            _mm256_unpackhi_epi8(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * kLineChars - 1), joint);
    };
    // One line's digits; each byte widened to a word of its two nibbles.
    const auto one_line = [&](const unsigned char* src, char* dst) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), low_nibbles);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kLinePrefixSize), _mm256_shuffle_epi8(digits, idx));
    };

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    // Eight lines at a time, as four pairs, while a line follows them, so that
    // the joint after the last pair stays inside the output.
    const unsigned char* const last_line = in + (lines - 1) * kLineBytes;
    for (; in + 8 * kLineBytes <= last_line; in += 8 * kLineBytes, out += 8 * kLineChars) {
        two_lines(in, out);
        two_lines(in + 2 * kLineBytes, out + 2 * kLineChars);
        two_lines(in + 4 * kLineBytes, out + 4 * kLineChars);
        two_lines(in + 6 * kLineBytes, out + 6 * kLineChars);
    }
    for (; in < last_line; in += kLineBytes, out += kLineChars) {
        one_line(in, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLineChars - 1), joint);
    }
    one_line(in, out);
    out[kLineChars - 1] = '\n';
}

}  // namespace nibhex
