// WebAssembly SIMD128 kernel: a table lookup (swizzle) gives each nibble's
// digit, and two shuffles interleave the digits of a line, low nibble first
// by operand order. Eight lines per turn: with two, V8 from Node.js 24 on
// ran it 1.27x slower than with eight (Node 18 to 22 about the same).
#include <wasm_simd128.h>

#include "kernels.hpp"

namespace nibhex {

namespace {

// One copy per line end, so that a line's length is a constant.
template <LineEnd kEnd>
void encode(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = line_chars(kEnd);
    constexpr std::size_t kEndAt = kLinePrefixSize + 2 * kLineBytes;  // where a line's end goes
    const v128_t digits = wasm_i8x16_const('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const v128_t low_nibbles = wasm_i8x16_splat(0x0F);
    // A line's end and the next line's prefix in one store; the next line's
    // digits then overwrite the bytes past them.
    const v128_t joint = kEnd == LineEnd::kCrLf
                             ? wasm_i8x16_const('\r', '\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0)
                             : wasm_i8x16_const('\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0);

    // One line's 32 digits at dst + prefix.
    const auto line_digits = [&](const unsigned char* src, char* dst) {
        const v128_t v = wasm_v128_load(src);
        const v128_t lo = wasm_i8x16_swizzle(digits, wasm_v128_and(v, low_nibbles));
        // (A 16-bit shift and the mask, which V8 ran 8% faster than a byte
        // shift, which x86 has not.)
        const v128_t hi = wasm_i8x16_swizzle(digits, wasm_v128_and(wasm_u16x8_shr(v, 4), low_nibbles));
        wasm_v128_store(dst + kLinePrefixSize,
                        wasm_i8x16_shuffle(lo, hi, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        wasm_v128_store(dst + kLinePrefixSize + 16,
                        wasm_i8x16_shuffle(lo, hi, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    };

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    // Every line but the last is followed by the joint store, which writes
    // the next line's prefix; the last gets its line end alone.
    const unsigned char* const last_line = in + (lines - 1) * kLineBytes;
    constexpr std::size_t kTurn = 8;
    for (; in + kTurn * kLineBytes <= last_line; in += kTurn * kLineBytes, out += kTurn * kChars) {
        for (std::size_t k = 0; k < kTurn; ++k) {
            line_digits(in + k * kLineBytes, out + k * kChars);
            wasm_v128_store(out + k * kChars + kEndAt, joint);
        }
    }
    for (; in < last_line; in += kLineBytes, out += kChars) {
        line_digits(in, out);
        wasm_v128_store(out + kEndAt, joint);
    }
    line_digits(in, out);
    char* line_end = out + kEndAt;
    if constexpr (kEnd == LineEnd::kCrLf) *line_end++ = '\r';
    *line_end = '\n';
}

}  // namespace

void encode_lines_simd128(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    if (lines == 0) return;
    if (end == LineEnd::kCrLf) {
        encode<LineEnd::kCrLf>(in, lines, out);
    } else {
        encode<LineEnd::kLf>(in, lines, out);
    }
}

}  // namespace nibhex
