// SSE2 kernel: the digit rule as compare-and-add on 16 nibbles at a time.
// SSE2 has no byte shuffle, so no table lookup here.
#include <emmintrin.h>

#include <cstring>

#include "kernels.hpp"

namespace nibhex {

namespace {

// One copy per line end, so that the line's length is a constant. Nothing
// from the shared header is called here, so that no out-of-line copy of it is
// compiled with this file's instruction set.
template <LineEnd kEnd>
void encode(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = line_chars(kEnd);
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i past_nine = _mm_set1_epi8('A' - '9' - 1);
    for (std::size_t line = 0; line < lines; ++line) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i lo = _mm_and_si128(v, low_nibbles);
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low_nibbles);
        // Low nibble first: lo is the first operand of each interleave.
        __m128i first = _mm_unpacklo_epi8(lo, hi);
        __m128i second = _mm_unpackhi_epi8(lo, hi);
        first = _mm_add_epi8(_mm_add_epi8(first, zero_char), _mm_and_si128(_mm_cmpgt_epi8(first, nine), past_nine));
        second = _mm_add_epi8(_mm_add_epi8(second, zero_char), _mm_and_si128(_mm_cmpgt_epi8(second, nine), past_nine));

        std::memcpy(out, kLinePrefix, kLinePrefixSize);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLinePrefixSize), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kLinePrefixSize + 16), second);
        char* line_end = out + kLinePrefixSize + 2 * kLineBytes;
        if constexpr (kEnd == LineEnd::kCrLf) *line_end++ = '\r';
        *line_end = '\n';
        in += kLineBytes;
        out += kChars;
    }
}

}  // namespace

void encode_lines_sse2(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    if (end == LineEnd::kCrLf) {
        encode<LineEnd::kCrLf>(in, lines, out);
    } else {
        encode<LineEnd::kLf>(in, lines, out);
    }
}

}  // namespace nibhex
