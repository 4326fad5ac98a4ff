/*
 * Turns bytes into listing text, with the column as the only state that changes between calls.
 * Blocks reuse listing_put to fill an open line and for the tail; a line kernel does the whole
 * lines between. The put and finish functions return the characters written, by which callers
 * advance out.
 */
#include "listing_encoder.hpp"

#include <cstring>

namespace nibhex {

void listing_init(ListingEncoder& enc, LineEnd end) {
    enc.column = 0;
    enc.line_end = end;
}

std::size_t listing_put(ListingEncoder& enc, unsigned char byte, char* out) {
    char* o = out;
    if (enc.column == 0) {
        std::memcpy(o, kLinePrefix, kLinePrefixSize);
        o += kLinePrefixSize;
    }
    o[0] = nibble_digit(byte & 0x0FU);
    o[1] = nibble_digit(static_cast<unsigned>(byte) >> 4);
    o += 2;
    // From column 15 this wraps to 0, which closes the line at once.
    enc.column = (enc.column + 1) % kLineBytes;
    if (enc.column == 0) o += put_line_end(enc.line_end, o);
    return static_cast<std::size_t>(o - out);
}

std::size_t listing_put_block_with(ListingEncoder& enc, LineKernel kernel, const unsigned char* in,
                                   std::size_t n, char* out) {
    char* o = out;
    std::size_t i = 0;
    // Finish the current line byte by byte, so that the kernel sees whole lines only.
    if (enc.column != 0) {
        // At column 13 with n = 20, head is 3; the 17 bytes left make one kernel line and one tail
        // byte.
        const std::size_t open = kLineBytes - enc.column;
        const std::size_t head = n < open ? n : open;
        for (; i < head; ++i) o += listing_put(enc, in[i], o);
    }
    const std::size_t lines = (n - i) / kLineBytes;
    if (lines != 0) {
        kernel(in + i, lines, o, enc.line_end);  // starts and ends at column 0
        i += lines * kLineBytes;
        o += lines * line_chars(enc.line_end);
    }
    for (; i < n; ++i) o += listing_put(enc, in[i], o);
    return static_cast<std::size_t>(o - out);
}

std::size_t listing_put_block(ListingEncoder& enc, const unsigned char* in, std::size_t n, char* out) {
    // Picked once, on the first call, then reused.
    static const LineKernel kernel = best_kernel().encode;
    return listing_put_block_with(enc, kernel, in, n, out);
}

std::size_t listing_finish(ListingEncoder& enc, char* out) {
    if (enc.column == 0) return 0;
    enc.column = 0;
    return put_line_end(enc.line_end, out);
}

}  // namespace nibhex
