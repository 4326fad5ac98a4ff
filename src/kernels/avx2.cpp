// AVX2 kernel. Two lines per 256-bit vector: the input's 64-bit quarters are
// reordered (0, 2, 1, 3) so that the in-lane interleave of low and high
// nibbles yields the first line's 32 digits in one vector and the second's in
// the other. Low nibble first is the operand order of the interleave.
#include <immintrin.h>

#include "kernels.hpp"

namespace nibhex {

namespace {

// One copy per line end, so that a line's length is a constant. Nothing from
// the shared header is called here, so that no out-of-line copy of it is
// compiled with AVX2.
template <LineEnd kEnd>
void encode(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = line_chars(kEnd);
    constexpr std::size_t kEndAt = kLinePrefixSize + 2 * kLineBytes;  // where a line's end goes
    const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                            'E', 'F', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                            'C', 'D', 'E', 'F');
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    // A line's end and the next line's prefix in one store; the next line's
    // digits then overwrite the bytes past them.
    const __m128i joint = kEnd == LineEnd::kCrLf
                              ? _mm_setr_epi8('\r', '\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0)
                              : _mm_setr_epi8('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);
    constexpr int kQuartersInterleaved = 0xD8;  // 64-bit quarters 0, 2, 1, 3

    // Two lines, each followed by its end and the next line's prefix.
    const auto two_lines = [&](const unsigned char* src, char* dst) {
        const __m256i v = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)),
                                                   kQuartersInterleaved);
        const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(v, low_nibbles));
        const __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kLinePrefixSize), _mm256_unpacklo_epi8(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kEndAt), joint);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kChars + kLinePrefixSize), _mm256_unpackhi_epi8(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kChars + kEndAt), joint);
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
    for (; in + 8 * kLineBytes <= last_line; in += 8 * kLineBytes, out += 8 * kChars) {
        two_lines(in, out);
        two_lines(in + 2 * kLineBytes, out + 2 * kChars);
        two_lines(in + 4 * kLineBytes, out + 4 * kChars);
        two_lines(in + 6 * kLineBytes, out + 6 * kChars);
    }
    for (; in < last_line; in += kLineBytes, out += kChars) {
        one_line(in, out);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kEndAt), joint);
    }
    one_line(in, out);
    char* line_end = out + kEndAt;
    if constexpr (kEnd == LineEnd::kCrLf) *line_end++ = '\r';
    *line_end = '\n';
}

}  // namespace

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    if (lines == 0) return;
    if (end == LineEnd::kCrLf) {
        encode<LineEnd::kCrLf>(in, lines, out);
    } else {
        encode<LineEnd::kLf>(in, lines, out);
    }
}

}  // namespace nibhex
