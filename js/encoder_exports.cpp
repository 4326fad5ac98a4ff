// The listing encoder for JavaScript: a WebAssembly module with no imports,
// whose one call lists bytes through the library's encoder. The caller keeps
// the column count, so that any number of listings can share one instance.
// Two fixed buffers take a block in and its listing out; a one-shot listing
// of a larger input instead grows the memory past the module's own data
// (which nothing here allocates from), puts the input there, and has the
// listing written beside it, where its string is made from.
#include <cstddef>
#include <cstdint>

#include "nibhex.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;

unsigned char input[kBlockSize];
// Room for a block's listing with CR LF from any column (nibhex_length).
char output[2 * kBlockSize + (8 + 2) * (kBlockSize / 16)];

constexpr std::size_t kPageSize = 65536;

}  // namespace

// The end of the module's data and stack, from the linker.
extern "C" unsigned char __heap_base;  // NOLINT(bugprone-reserved-identifier): the linker names it

// Where the caller puts a block of input: at most nibhex_block_size() bytes.
extern "C" __attribute__((export_name("nibhex_input"))) unsigned char* nibhex_input() { return input; }

// Where a block's listing goes.
extern "C" __attribute__((export_name("nibhex_output"))) char* nibhex_output() { return output; }

extern "C" __attribute__((export_name("nibhex_block_size"))) std::size_t nibhex_block_size() { return kBlockSize; }

// The first address past the module's own data: memory from here to its end
// is the caller's.
extern "C" __attribute__((export_name("nibhex_free_memory"))) std::uintptr_t nibhex_free_memory() {
    return (reinterpret_cast<std::uintptr_t>(&__heap_base) + 15) & ~std::uintptr_t{15};
}

// Lists n bytes at `in` into `out`, from the given column (0 to 15), with
// lines that end in CR LF if crlf is non-zero, else in LF. `out` is the output
// buffer, or free memory (nibhex_free_memory) with room up to the memory's
// end; anything else lists nothing, so that a wrong address cannot overwrite
// the module's own data. Returns the number of characters written: whole
// bytes' listings, as many as fit. The column afterwards is (column + read) % 16.
extern "C" __attribute__((export_name("nibhex_put"))) std::size_t nibhex_put(unsigned column, int crlf,
                                                                          const unsigned char* in, std::size_t n,
                                                                          char* out) {
    const auto at = reinterpret_cast<std::uintptr_t>(out);
    const std::uintptr_t end = __builtin_wasm_memory_size(0) * kPageSize;
    std::size_t room = 0;
    if (out == output) {
        room = sizeof output;
    } else if (at >= nibhex_free_memory() && at <= end) {
        room = end - at;
    }
    // The state is plain: the caller's column goes straight into it.
    nibhex_encoder encoder{column % 16, static_cast<unsigned>(crlf != 0 ? NIBHEX_CRLF : NIBHEX_LF)};
    std::size_t read = 0;
    std::size_t written = 0;
    nibhex_encoder_encode(&encoder, in, n, &read, out, room, &written);
    return written;
}
