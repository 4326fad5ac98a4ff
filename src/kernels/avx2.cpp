// AVX2 kernels: a line loop, and the same with large inputs in aligned
// blocks of output (blocks.hpp).
//
// Lines: two lines per 256-bit vector. The input's 64-bit quarters are
// reordered (0, 2, 1, 3) so that the in-lane interleave of low and high
// nibbles yields the first line's 32 digits in one vector and the second's in
// the other. Low nibble first is the operand order of the interleave.
//
// Blocks, as two aligned 32-byte pieces each: a piece lists at most 16 input
// bytes, loaded into both 128-bit lanes; an in-lane shuffle by the piece's
// control puts each byte where its digit goes (and zeros where the framing
// goes), a shift and a blend by the control pick the nibble, the digit lookup
// makes the characters, and an add of a second table turns the zeros' digit
// '0' into the framing characters.
#include <immintrin.h>

#include <cstdint>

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

constexpr std::size_t kPiece = 32;  // the characters of one AVX2 store
constexpr unsigned char kHighNibble = 0x40;  // in a control: the digit of the byte's high nibble
constexpr unsigned char kFraming = 0x80;     // in a control: no digit (the shuffle gives a zero)

// How each 32-byte piece of a period is made: the 16 input bytes it loads,
// from where in the period's input; for each character, the byte's place in
// the load and its nibble, or kFraming; and what to add to the digit '0'
// that the framing characters come out as.
template <LineEnd kEnd, std::size_t kLead>
struct PiecePlan {
    using P = Period<kEnd>;
    static constexpr std::size_t kPieces = P::kBlocks * kBlock / kPiece;
    alignas(kPiece) unsigned char control[kPieces][kPiece];
    alignas(kPiece) unsigned char framing[kPieces][kPiece];
    std::uint32_t loads[kPieces];
    bool fits;  // every piece's bytes lie within its 16

    constexpr PiecePlan() : control{}, framing{}, loads{}, fits{true} {
        for (std::size_t p = 0; p < kPieces; ++p) {
            const auto source = [p](std::size_t i) {
                return block_source<kEnd, kLead>(p * kPiece / kBlock, p * kPiece % kBlock + i);
            };
            std::size_t first = P::kBytes - 16;  // the last load within the period's input
            for (std::size_t i = kPiece; i-- > 0;) {
                if (source(i).digit && source(i).byte < first) first = source(i).byte;
            }
            loads[p] = static_cast<std::uint32_t>(first);
            for (std::size_t i = 0; i < kPiece; ++i) {
                const Source s = source(i);
                if (!s.digit) {
                    control[p][i] = kFraming;
                    framing[p][i] = static_cast<unsigned char>(s.fixed - '0');
                    continue;
                }
                const std::size_t place = s.byte - first;
                if (place >= 16) fits = false;
                control[p][i] = static_cast<unsigned char>(place | (s.high ? kHighNibble : 0));
            }
        }
    }
};

template <LineEnd kEnd, std::size_t kLead>
constexpr PiecePlan<kEnd, kLead> kPiecePlan{};

// The periods of blocks.hpp's driver.
struct Blocks {
    template <LineEnd kEnd, std::size_t kLead>
    struct Periods {
        static_assert(kPiecePlan<kEnd, kLead>.fits);

        static void encode(const unsigned char* in, std::size_t periods, char* out) {
            using P = Period<kEnd>;
            const PiecePlan<kEnd, kLead>& plan = kPiecePlan<kEnd, kLead>;
            const __m256i digits = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockDigits));
            const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
            for (; periods != 0; --periods, in += P::kBytes, out += P::kBlocks * kBlock) {
                for (std::size_t p = 0; p < plan.kPieces; ++p) {
                    const __m256i load = _mm256_broadcastsi128_si256(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + plan.loads[p])));
                    const __m256i control = _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.control[p]));
                    const __m256i bytes = _mm256_shuffle_epi8(load, control);
                    // The blend takes bit 7 of each byte: kHighNibble, doubled.
                    const __m256i nibbles = _mm256_and_si256(
                        _mm256_blendv_epi8(bytes, _mm256_srli_epi16(bytes, 4), _mm256_add_epi8(control, control)),
                        low_nibbles);
                    const __m256i framing = _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.framing[p]));
                    _mm256_store_si256(reinterpret_cast<__m256i*>(out + kPiece * p),
                                       _mm256_add_epi8(_mm256_shuffle_epi8(digits, nibbles), framing));
                }
            }
        }
    };
};

// The sizes in blocks, from a Zen 3 EPYC (family 19h model 01h, AVX2 and no
// AVX-512), where a trial of these blocks (the same tables and instructions)
// ran 1.48x the line loop at 4 KiB of input, 1.52x at 64 KiB, 1.35x at 1 MiB
// and 1.50x on the program's 128 KiB block, but 0.93x at 64 MiB, its output
// streaming to memory. The floor is the least size measured: below it the
// lines before the first boundary and after the last period, up to 127 of
// them, are most of the work. The ceiling is the largest size measured
// faster: from 1 to 64 MiB nothing was measured, and the line loop stays.
// (On Zen 5, which takes the line loop, the blocks were 0.6-0.8x the line
// loop up to 4 MiB and 1.15-1.27x from 8 to 32 MiB: docs/performance.md.)
constexpr std::size_t kBlockMinLines = 256;     // 4 KiB
constexpr std::size_t kBlockMaxLines = 65536;   // 1 MiB

}  // namespace

void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_loop<Lines<LineEnd::kLf>, Lines<LineEnd::kCrLf>>(in, lines, out, end);
}

void encode_lines_avx2_blocks(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Blocks, kBlockMinLines, kBlockMaxLines>(in, lines, out, end, encode_lines_avx2);
}

}  // namespace nibhex
