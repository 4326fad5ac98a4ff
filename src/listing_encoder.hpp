// The NIBHEX listing encoder.
//
// A listing spells every byte as two upper-case hex digits, low nibble first,
// sixteen bytes to a line, each line led by tab, "NIBHEX", tab and closed by a
// line end: a newline, or on Windows carriage return and newline, written by
// the encoder itself so that the output needs no translation. The encoder is
// a plain struct whose only state is the column count; it writes into output
// space that the caller provides and allocates nothing.
//
// Calling order: listing_init, then any number of listing_put and
// listing_put_block calls in any mix, then one listing_finish.
#pragma once

#include <cstddef>

#include "kernels/kernels.hpp"

namespace nibhex {

// Bytes already written on the current line, 0 to 15; 0 means the next byte
// opens a new line. Neither the total of bytes nor of lines is kept, so no
// input is too long.
// The line end, set once by listing_init, is configuration, not state.
struct ListingEncoder {
    unsigned column;
    LineEnd line_end;
};

// Most characters that listing_put_block can write for n input bytes, from
// any starting column, plus the line end that listing_finish may add
// afterwards. Size output buffers with this. n must be small enough that the
// result fits in std::size_t (any n up to SIZE_MAX / 4 does).
constexpr std::size_t listing_max_output(std::size_t n, LineEnd end = kPlatformLineEnd) {
    // Every byte gives two digits; a run of n bytes opens and closes at most
    // ceil(n/16) lines each, at prefix plus line end per line.
    const std::size_t end_size = line_end_size(end);
    return 2 * n + (kLinePrefixSize + end_size) * ((n + kLineBytes - 1) / kLineBytes) + end_size;
}

// Starts a listing whose lines end with `end`: the column count becomes 0.
void listing_init(ListingEncoder& enc, LineEnd end = kPlatformLineEnd);

// Writes what one byte brings: the line prefix if it opens a line, its digit
// pair, and the line end if it is the sixteenth of its line. out must have
// room for listing_max_output(1) characters. Returns the number written (2 to 12).
std::size_t listing_put(ListingEncoder& enc, unsigned char byte, char* out);

// Exactly what n calls of listing_put would write, from whatever column the
// encoder stands at, but whole lines go through the fastest line kernel that
// this CPU supports. out must have room for listing_max_output(n) characters;
// in and out must not overlap. Returns the number written.
std::size_t listing_put_block(ListingEncoder& enc, const unsigned char* in, std::size_t n, char* out);

// listing_put_block with the given line kernel, so that every kernel can be
// tested through the whole encoder. The kernel must be supported by this CPU.
std::size_t listing_put_block_with(ListingEncoder& enc, LineKernel kernel, const unsigned char* in,
                                   std::size_t n, char* out);

// Closes a partial last line with the line end; writes nothing at a line
// start (so an empty input gives an empty listing). out must have room for
// two characters. Returns the number written (0, or the line end's length).
// The encoder is not used afterwards, except to start a new listing with
// listing_init.
std::size_t listing_finish(ListingEncoder& enc, char* out);

}  // namespace nibhex
