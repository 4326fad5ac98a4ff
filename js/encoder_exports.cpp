// The listing encoder for JavaScript: a WebAssembly module with no imports,
// whose one call lists a block through the encoder's block put, between two
// fixed buffers in its memory. The caller keeps the column count, so that any
// number of listings can share one instance: it copies a block into the input
// buffer, calls nibhex_put_block, and takes the listing from the output buffer.
#include <cstddef>

#include "nibhex.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;

unsigned char input[kBlockSize];
// Room for a block's listing with CR LF from any column (nibhex_length).
char output[2 * kBlockSize + (8 + 2) * (kBlockSize / 16)];

}  // namespace

// Where the caller puts input: at most nibhex_block_size() bytes.
extern "C" __attribute__((export_name("nibhex_input"))) unsigned char* nibhex_input() { return input; }

// Where each call leaves its listing.
extern "C" __attribute__((export_name("nibhex_output"))) char* nibhex_output() { return output; }

extern "C" __attribute__((export_name("nibhex_block_size"))) std::size_t nibhex_block_size() { return kBlockSize; }

// Lists the first n bytes of the input buffer (n at most the block size) into
// the output buffer, from the given column (0 to 15), with lines that end in
// CR LF if crlf is non-zero, else in LF. Returns the number of characters
// written; the column afterwards is (column + n) % 16.
extern "C" __attribute__((export_name("nibhex_put_block"))) std::size_t nibhex_put_block(unsigned column, int crlf,
                                                                                        std::size_t n) {
    if (n > kBlockSize) n = kBlockSize;
    // The state is plain: the caller's column goes straight into it.
    nibhex_encoder encoder{column % 16, static_cast<unsigned>(crlf != 0 ? NIBHEX_CRLF : NIBHEX_LF)};
    std::size_t read = 0;
    std::size_t written = 0;
    nibhex_encoder_encode(&encoder, input, n, &read, output, sizeof output, &written);
    return written;
}
