// AVX2 kernel. Two lines per 256-bit vector: the input's 64-bit quarters are
// reordered (0, 2, 1, 3) so that the in-lane interleave of low and high
// nibbles yields the first line's 32 digits in one vector and the second's in
// the other. Low nibble first is the operand order of the interleave.
#include <immintrin.h>

#include "blocks.hpp"
#include "kernels.hpp"
#include "lines.hpp"

namespace nibhex {

namespace {

// lines.hpp's loop in 256-bit vectors.
template <LineEnd kEnd>
struct Lines {
    const __m256i digit_chars = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockDigits));
    const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
    const __m128i joint_vector = _mm_load_si128(reinterpret_cast<const __m128i*>(joint_chars<kEnd>()));

    void joint(char* at) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), joint_vector); }

    // Two lines, each followed by its end and the next line's prefix.
    void two_lines(const unsigned char* in, char* out) const {
        constexpr int kQuartersInterleaved = 0xD8;  // 64-bit quarters 0, 2, 1, 3
        const __m256i v = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                                                   kQuartersInterleaved);
        const __m256i lo = _mm256_shuffle_epi8(digit_chars, _mm256_and_si256(v, low_nibbles));
        const __m256i hi = _mm256_shuffle_epi8(digit_chars, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibbles));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), _mm256_unpacklo_epi8(lo, hi));
        joint(out + kLineEndAt);
        char* const next = out + LineChars<kEnd>::value;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(next + kLinePrefixSize), _mm256_unpackhi_epi8(lo, hi));
        joint(next + kLineEndAt);
    }

    static constexpr std::size_t kGroup = 8;  // lines a turn, as four pairs
    void group(const unsigned char* in, char* out) const {
        for (std::size_t pair = 0; pair < kGroup; pair += 2) {
            two_lines(in + pair * kLineBytes, out + pair * LineChars<kEnd>::value);
        }
    }

    // One line's digits; each byte widened to a word of its two nibbles.
    void digits(const unsigned char* in, char* out) const {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), low_nibbles);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), _mm256_shuffle_epi8(digit_chars, idx));
    }
};

}  // namespace

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_loop<Lines<LineEnd::kLf>, Lines<LineEnd::kCrLf>>(in, lines, out, end);
}

}  // namespace nibhex
