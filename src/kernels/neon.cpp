// NEON kernel, for AArch64, where Advanced SIMD is always present. A 16-entry
// table lookup gives the digits of sixteen nibbles at once, and the
// interleaving store (st2) writes each byte's two digits side by side. Low
// nibble first is the operand order of that interleave.
#include <arm_neon.h>

#include <cstdint>

#include "kernels.hpp"

namespace nibhex {

namespace {

constexpr unsigned char kDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
// A line's end and the next line's prefix, for one store; the next line's
// digits then overwrite the bytes past them.
constexpr unsigned char kJointLf[16] = {'\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0, 0};
constexpr unsigned char kJointCrLf[16] = {'\r', '\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t', 0, 0, 0, 0, 0, 0};

// One copy per line end, so that a line's length is a constant.
template <LineEnd kEnd>
void encode(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = line_chars(kEnd);
    constexpr std::size_t kEndAt = kLinePrefixSize + 2 * kLineBytes;  // where a line's end goes
    const uint8x16_t digits = vld1q_u8(kDigits);
    const uint8x16_t low_nibbles = vdupq_n_u8(0x0F);
    const uint8x16_t joint = vld1q_u8(kEnd == LineEnd::kCrLf ? kJointCrLf : kJointLf);
    // One line's 32 digits.
    const auto line_digits = [&](uint8x16_t v, char* dst) {
        const uint8x16x2_t pairs{{vqtbl1q_u8(digits, vandq_u8(v, low_nibbles)), vqtbl1q_u8(digits, vshrq_n_u8(v, 4))}};
        vst2q_u8(reinterpret_cast<std::uint8_t*>(dst + kLinePrefixSize), pairs);
    };
    const auto line_with_joint = [&](uint8x16_t v, char* dst) {
        line_digits(v, dst);
        vst1q_u8(reinterpret_cast<std::uint8_t*>(dst + kEndAt), joint);
    };

    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    // Four lines at a time while a line follows them, so that the joint after
    // the fourth stays inside the output.
    const unsigned char* const last_line = in + (lines - 1) * kLineBytes;
    for (; in + 4 * kLineBytes <= last_line; in += 4 * kLineBytes, out += 4 * kChars) {
        const uint8x16x4_t v = vld1q_u8_x4(in);
        line_with_joint(v.val[0], out);
        line_with_joint(v.val[1], out + kChars);
        line_with_joint(v.val[2], out + 2 * kChars);
        line_with_joint(v.val[3], out + 3 * kChars);
    }
    for (; in < last_line; in += kLineBytes, out += kChars) line_with_joint(vld1q_u8(in), out);
    line_digits(vld1q_u8(in), out);
    char* line_end = out + kEndAt;
    if constexpr (kEnd == LineEnd::kCrLf) *line_end++ = '\r';
    *line_end = '\n';
}

}  // namespace

void encode_lines_neon(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    if (lines == 0) return;
    if (end == LineEnd::kCrLf) {
        encode<LineEnd::kCrLf>(in, lines, out);
    } else {
        encode<LineEnd::kLf>(in, lines, out);
    }
}

}  // namespace nibhex
