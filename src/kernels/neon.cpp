// NEON kernel, for AArch64, where Advanced SIMD is always present. A 16-entry
// table lookup gives the digits of sixteen nibbles at once, and the
// interleaving store (st2) writes each byte's two digits side by side. Low
// nibble first is the operand order of that interleave.
#include <arm_neon.h>

#include <cstdint>

#include "kernels.hpp"
#include "lines.hpp"

namespace nibhex {

namespace {

constexpr unsigned char kDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

template <LineEnd kEnd>
struct Lines {
    // (Made in the constructor: clang's NEON intrinsics are macros that no
    // default member initializer may hold.)
    const uint8x16_t digit_chars;
    const uint8x16_t low_nibbles;
    const uint8x16_t joint_vector;

    Lines()
        : digit_chars(vld1q_u8(kDigits)), low_nibbles(vdupq_n_u8(0x0F)), joint_vector(vld1q_u8(joint_chars<kEnd>())) {}

    void joint(char* at) const { vst1q_u8(reinterpret_cast<std::uint8_t*>(at), joint_vector); }

    void line_digits(uint8x16_t v, char* out) const {
        const uint8x16x2_t pairs{
            {vqtbl1q_u8(digit_chars, vandq_u8(v, low_nibbles)), vqtbl1q_u8(digit_chars, vshrq_n_u8(v, 4))}};
        vst2q_u8(reinterpret_cast<std::uint8_t*>(out + kLinePrefixSize), pairs);
    }

    void digits(const unsigned char* in, char* out) const { line_digits(vld1q_u8(in), out); }

    static constexpr std::size_t kGroup = 4;  // lines a turn, from one four-register load
    void group(const unsigned char* in, char* out) const {
        const uint8x16x4_t v = vld1q_u8_x4(in);
        line_digits(v.val[0], out);
        joint(out + kLineEndAt);
        line_digits(v.val[1], out + LineChars<kEnd>::value);
        joint(out + LineChars<kEnd>::value + kLineEndAt);
        line_digits(v.val[2], out + 2 * LineChars<kEnd>::value);
        joint(out + 2 * LineChars<kEnd>::value + kLineEndAt);
        line_digits(v.val[3], out + 3 * LineChars<kEnd>::value);
        joint(out + 3 * LineChars<kEnd>::value + kLineEndAt);
    }
};

}  // namespace

void encode_lines_neon(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    encode_lines_in_loop<Lines<LineEnd::kLf>, Lines<LineEnd::kCrLf>>(in, lines, out, end);
}

}  // namespace nibhex
