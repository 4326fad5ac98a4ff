// AVX2 kernel: one line per 256-bit vector. Each input byte is widened to a
// 16-bit word holding its low nibble in the first byte and its high nibble
// in the second, so one table lookup gives the line's 32 digits in order.
#include <immintrin.h>

#include "kernels.hpp"

namespace nibhex {

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out) {
    if (lines == 0) return;
    const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                            'E', 'F', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                            'C', 'D', 'E', 'F');
    const __m256i nibbles = _mm256_set1_epi16(0x0F0F);
    // A line's newline and the next line's prefix in one store; the next
    // line's digits then overwrite the 7 bytes past them.
    const __m128i joint = _mm_setr_epi8('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);
    const auto line_digits = [&](const unsigned char* src) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), nibbles);
        return _mm256_shuffle_epi8(digits, idx);
    };

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    std::size_t line = 1;
    for (; line + 4 <= lines; line += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), line_digits(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLineChars - 1), joint);
            in += kLineBytes;
            out += kLineChars;
        }
    }
    for (; line < lines; ++line) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), line_digits(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLineChars - 1), joint);
        in += kLineBytes;
        out += kLineChars;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), line_digits(in));
    out[kLineChars - 1] = '\n';
}

}  // namespace nibhex
