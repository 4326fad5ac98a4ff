// The portable kernel, and the reference for all others: the digit rule
// applied one nibble at a time.
#include <cstring>

#include "kernels.hpp"

namespace nibhex {

void encode_lines_scalar(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    for (std::size_t line = 0; line < lines; ++line) {
        std::memcpy(out, kLinePrefix, kLinePrefixSize);
        out += kLinePrefixSize;
        for (std::size_t i = 0; i < kLineBytes; ++i) {
            const unsigned v = in[i];
            out[0] = nibble_digit(v & 0x0FU);
            out[1] = nibble_digit(v >> 4);
            out += 2;
        }
        out += put_line_end(end, out);
        in += kLineBytes;
    }
}

}  // namespace nibhex
