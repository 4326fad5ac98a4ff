// AVX-512 BW kernel: the AVX2 kernel's lines, and large inputs in aligned
// blocks of output (blocks.hpp).
//
// Blocks, without AVX-512 VBMI's byte permutes: a dword permute brings each
// 16-byte lane of a block the input bytes that it lists, an in-lane shuffle
// puts each where its digit goes, a blend by mask picks its nibble, and a
// masked lookup makes the digits, keeping the framing characters elsewhere.
#include <immintrin.h>

#include <cstdint>

#include "blocks.hpp"
#include "kernels.hpp"

// GCC 12's own AVX-512 intrinsics (the 256-bit zero extension) trip its
// maybe-uninitialized check on their internal "undefined" operand.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace nibhex {

namespace {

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

// The periods of blocks.hpp's driver.
struct Blocks {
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
};

// Skylake-SP's AVX-512 clock penalty makes the 512-bit line loop slower there
// than AVX2's, and this kernel runs where VBMI is missing: AVX2 lists the
// lines, and inputs under 16 KiB, whose listings are near L1's 32 KiB or
// smaller, run no 512-bit code. There, blocks were slower at 4 KiB and faster
// at 64 KiB.
constexpr std::size_t kBlockMinLines = 1024;

}  // namespace

void encode_lines_avx512bw(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_blocks<Blocks, kBlockMinLines>(in, lines, out, end, encode_lines_avx2);
}

}  // namespace nibhex
