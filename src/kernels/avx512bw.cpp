// AVX-512 BW kernels: a line loop, and aligned blocks of output for large
// inputs (blocks.hpp).
//
// Lines: four lines per 512-bit vector. As in the AVX2 kernel, the input's
// 64-bit quarters are reordered so that the in-lane interleave of low and
// high nibbles yields whole lines: lines 0 and 2 in one vector, 1 and 3 in the
// other.
//
// Blocks, without AVX-512 VBMI's byte permutes: a dword permute brings each
// 16-byte lane of a block the input bytes that it lists, an in-lane shuffle
// puts each where its digit goes, a blend by mask picks its nibble, and a
// masked lookup makes the digits, keeping the framing characters elsewhere.
#include <immintrin.h>

#include <cstdint>

#include "blocks.hpp"
#include "kernels.hpp"

// GCC 12's own AVX-512 intrinsics (the 256-bit extract) trip its
// maybe-uninitialized check on their internal "undefined" operand.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace nibhex {

namespace {

// One copy per line end, so that a line's length is a constant. Nothing from
// the shared header is called here, so that no out-of-line copy of it is
// compiled with AVX-512.
template <LineEnd kEnd>
void encode_lines(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = line_chars(kEnd);
    constexpr std::size_t kEndAt = kLinePrefixSize + 2 * kLineBytes;  // where a line's end goes
    const __m512i digits = _mm512_load_si512(kBlockDigits);
    const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
    const __m512i quarters = _mm512_setr_epi64(0, 2, 1, 3, 4, 6, 5, 7);
    const __m256i digits256 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBlockDigits));
    const __m256i low_nibbles256 = _mm256_set1_epi8(0x0F);
    // A line's end and the next line's prefix in one store; the next line's
    // digits then overwrite the bytes past them.
    const __m128i joint = kEnd == LineEnd::kCrLf
                              ? _mm_setr_epi8('\r', '\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0)
                              : _mm_setr_epi8('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);
    const auto store_line = [&](char* dst, __m256i line_digits) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + kLinePrefixSize), line_digits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kEndAt), joint);
    };

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    // Groups of four while a line follows them, so that the joint after the
    // fourth stays inside the output.
    const unsigned char* const last_line = in + (lines - 1) * kLineBytes;
    for (; in + 4 * kLineBytes <= last_line; in += 4 * kLineBytes, out += 4 * kChars) {
        const __m512i v = _mm512_permutexvar_epi64(quarters, _mm512_loadu_si512(in));
        const __m512i lo = _mm512_shuffle_epi8(digits, _mm512_and_si512(v, low_nibbles));
        const __m512i hi = _mm512_shuffle_epi8(digits, _mm512_and_si512(_mm512_srli_epi16(v, 4), low_nibbles));
        const __m512i even = _mm512_unpacklo_epi8(lo, hi);  // lines 0 and 2
        const __m512i odd = _mm512_unpackhi_epi8(lo, hi);   // lines 1 and 3
        store_line(out, _mm512_castsi512_si256(even));
        store_line(out + kChars, _mm512_castsi512_si256(odd));
        store_line(out + 2 * kChars, _mm512_extracti64x4_epi64(even, 1));
        store_line(out + 3 * kChars, _mm512_extracti64x4_epi64(odd, 1));
    }
    // The last one to four lines, one at a time with AVX2 operations; each
    // byte widened to a word of its two nibbles.
    for (;; in += kLineBytes, out += kChars) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m256i idx = _mm256_and_si256(_mm256_or_si256(w, _mm256_slli_epi16(w, 4)), low_nibbles256);
        const __m256i line_digits = _mm256_shuffle_epi8(digits256, idx);
        if (in == last_line) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kLinePrefixSize), line_digits);
            char* line_end = out + kEndAt;
            if constexpr (kEnd == LineEnd::kCrLf) *line_end++ = '\r';
            *line_end = '\n';
            return;
        }
        store_line(out, line_digits);
    }
}

struct BlockMasks {
    std::uint64_t digits;  // which characters are digits
    std::uint64_t high;    // which digits are of a high nibble
    std::uint32_t load;    // where the block's 32 input bytes start in the period's
};

// How each block of a period is made. `lanes` moves to each 16-byte lane of
// the block the four dwords of its 32-byte load around the bytes the lane
// lists; `code` holds, for a digit, its byte's place in its lane, and
// elsewhere the character.
template <LineEnd kEnd, std::size_t kLead>
struct Plan {
    using P = Period<kEnd>;
    alignas(kBlock) std::uint32_t lanes[P::kBlocks][16];
    alignas(kBlock) unsigned char code[P::kBlocks][kBlock];
    BlockMasks masks[P::kBlocks];
    bool fits;  // every lane's bytes lie within its four dwords

    constexpr Plan() : lanes{}, code{}, masks{}, fits{true} {
        for (std::size_t k = 0; k < P::kBlocks; ++k) {
            const std::size_t load = block_load<kEnd, kLead>(k);
            masks[k].load = static_cast<std::uint32_t>(load);
            for (std::size_t lane = 0; lane < 4; ++lane) {
                std::size_t first = load;
                for (std::size_t i = 16 * lane + 16; i-- > 16 * lane;) {
                    const Source s = block_source<kEnd, kLead>(k, i);
                    if (s.digit) first = s.byte;
                }
                const std::size_t dword = (first - load) / 4;
                for (std::size_t d = 0; d < 4; ++d) {
                    lanes[k][4 * lane + d] = static_cast<std::uint32_t>(dword + d < 8 ? dword + d : 7);
                }
                for (std::size_t i = 16 * lane; i < 16 * lane + 16; ++i) {
                    const Source s = block_source<kEnd, kLead>(k, i);
                    if (!s.digit) {
                        code[k][i] = static_cast<unsigned char>(s.fixed);
                        continue;
                    }
                    const std::size_t place = s.byte - load - 4 * dword;
                    if (place >= 16) fits = false;
                    code[k][i] = static_cast<unsigned char>(place);
                    masks[k].digits |= std::uint64_t{1} << i;
                    if (s.high) masks[k].high |= std::uint64_t{1} << i;
                }
            }
        }
    }
};

template <LineEnd kEnd, std::size_t kLead>
struct Periods {
    static constexpr Plan<kEnd, kLead> kPlan{};
    static_assert(kPlan.fits);

    static void encode(const unsigned char* in, std::size_t periods, char* out) {
        using P = Period<kEnd>;
        const __m512i digits = _mm512_load_si512(kBlockDigits);
        const __m512i low_nibbles = _mm512_set1_epi8(0x0F);
        for (; periods != 0; --periods, in += P::kBytes, out += P::kBlocks * kBlock) {
            for (std::size_t k = 0; k < P::kBlocks; ++k) {
                const BlockMasks& masks = kPlan.masks[k];
                const __m512i load =
                    _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + masks.load)));
                const __m512i window = _mm512_permutexvar_epi32(_mm512_load_si512(kPlan.lanes[k]), load);
                const __m512i code = _mm512_load_si512(kPlan.code[k]);
                const __m512i bytes = _mm512_shuffle_epi8(window, code);
                const __m512i nibbles = _mm512_and_si512(
                    _mm512_mask_blend_epi8(masks.high, bytes, _mm512_srli_epi16(bytes, 4)), low_nibbles);
                _mm512_store_si512(out + kBlock * k, _mm512_mask_shuffle_epi8(code, masks.digits, digits, nibbles));
            }
        }
    }
};

// Skylake-SP's AVX-512 clock penalty makes the 512-bit line loop slower there
// than AVX2's, and this kernel runs where VBMI is missing: AVX2 lists the
// lines, and inputs under 16 KiB, whose listings are near L1's 32 KiB or
// smaller, run no 512-bit code. There, blocks were slower at 4 KiB and faster
// at 64 KiB.
constexpr std::size_t kBlockMinLines = 1024;

}  // namespace

void encode_lines_avx512(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    if (lines == 0) return;
    if (end == LineEnd::kCrLf) {
        encode_lines<LineEnd::kCrLf>(in, lines, out);
    } else {
        encode_lines<LineEnd::kLf>(in, lines, out);
    }
}

void encode_lines_avx512bw(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Periods, kBlockMinLines>(in, lines, out, end, encode_lines_avx2);
}

}  // namespace nibhex
