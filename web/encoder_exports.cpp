// The listing encoder for a web page: a WebAssembly module with no imports,
// whose exports are the encoder's block put and finish over two fixed
// buffers in its memory. The page copies each piece of a file into the input
// buffer, calls nibhex_put_block, and takes the listing from the output buffer.
#include <cstddef>

#include "listing_encoder.hpp"

namespace {

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;

unsigned char input[kBlockSize];
char output[nibhex::listing_max_output(kBlockSize, nibhex::LineEnd::kCrLf)];
nibhex::ListingEncoder encoder{};

}  // namespace

// Where the page puts input: at most nibhex_block_size() bytes.
extern "C" __attribute__((export_name("nibhex_input"))) unsigned char* nibhex_input() { return input; }

// Where each call leaves its listing.
extern "C" __attribute__((export_name("nibhex_output"))) char* nibhex_output() { return output; }

extern "C" __attribute__((export_name("nibhex_block_size"))) std::size_t nibhex_block_size() { return kBlockSize; }

// Starts a listing whose lines end in CR LF if crlf is non-zero, else in LF.
extern "C" __attribute__((export_name("nibhex_init"))) void nibhex_init(int crlf) {
    nibhex::listing_init(encoder, crlf != 0 ? nibhex::LineEnd::kCrLf : nibhex::LineEnd::kLf);
}

// Lists the first n bytes of the input buffer (n at most the block size) into
// the output buffer; returns the number of characters written.
extern "C" __attribute__((export_name("nibhex_put_block"))) std::size_t nibhex_put_block(std::size_t n) {
    if (n > kBlockSize) n = kBlockSize;
    return nibhex::listing_put_block(encoder, input, n, output);
}

// Closes the last line; returns the number of characters written (0 to 2).
extern "C" __attribute__((export_name("nibhex_finish"))) std::size_t nibhex_finish() {
    return nibhex::listing_finish(encoder, output);
}
