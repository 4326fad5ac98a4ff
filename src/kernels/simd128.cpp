// WebAssembly SIMD128 kernel: a table lookup (swizzle) gives each nibble's
// digit, and two shuffles interleave the digits of a line, low nibble first
// by operand order. Eight lines per turn: with two, V8 from Node.js 24 on
// ran it 1.27x slower than with eight (Node 18 to 22 about the same).
#include <wasm_simd128.h>

#include "kernels.hpp"
#include "lines.hpp"

namespace nibhex {

namespace {

// lines.hpp's loop.
template <LineEnd kEnd>
struct Lines {
    const v128_t digit_chars =
        wasm_i8x16_const('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const v128_t low_nibbles = wasm_i8x16_splat(0x0F);
    const v128_t joint_vector = wasm_v128_load(joint_chars<kEnd>());

    void joint(char* at) const { wasm_v128_store(at, joint_vector); }

    void digits(const unsigned char* in, char* out) const {
        const v128_t v = wasm_v128_load(in);
        const v128_t lo = wasm_i8x16_swizzle(digit_chars, wasm_v128_and(v, low_nibbles));
        // (A 16-bit shift and the mask, which V8 ran 8% faster than a byte
        // shift, which x86 has not.)
        const v128_t hi = wasm_i8x16_swizzle(digit_chars, wasm_v128_and(wasm_u16x8_shr(v, 4), low_nibbles));
        wasm_v128_store(out + kLinePrefixSize,
                        wasm_i8x16_shuffle(lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        wasm_v128_store(out + kLinePrefixSize + 16,
                        wasm_i8x16_shuffle(lo, hi, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    }

    static constexpr std::size_t kGroup = 8;  // lines a turn, one at a time
    void group(const unsigned char* in, char* out) const {
        for (std::size_t k = 0; k < kGroup; ++k) {
            digits(in + k * kLineBytes, out + k * LineChars<kEnd>::value);
            joint(out + k * LineChars<kEnd>::value + kLineEndAt);
        }
    }
};

}  // namespace

void encode_lines_simd128(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_loop<Lines<LineEnd::kLf>, Lines<LineEnd::kCrLf>>(in, lines, out, end);
}

}  // namespace nibhex
