// The listing encoder for JavaScript: a WebAssembly module with no imports,
// over the library's encoder, so that the script computes nothing of the
// listing itself. The caller keeps each listing's state (its column and line
// end, as the module last gave them), so that any number of listings can
// share one instance. Two fixed buffers take a block in and its listing out;
// a one-shot listing of a larger input instead grows the memory past the
// module's own data (which nothing here allocates from), puts the input
// there, and has the listing written beside it, where its string is made
// from.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "nibhex.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;

unsigned char input[kBlockSize];
// Room for a block's listing from any column, with either line end, and its finish.
char output[NIBHEX_ROOM(kBlockSize)];

constexpr std::size_t kPageSize = 65536;

// What the last nibhex_put did besides the characters that it returns: the
// caller reads these from memory (nibhex_outcome) rather than through more
// calls.
struct Outcome {
    std::uint32_t read;    // bytes listed
    std::uint32_t column;  // the state's column afterwards
    std::int32_t status;   // the library's status
};
Outcome outcome;

nibhex_encoder state_of(unsigned column, int crlf) {
    // The state is plain: the caller's column goes straight into it, and the
    // library refuses one out of range.
    return nibhex_encoder{column, static_cast<unsigned>(crlf != 0 ? NIBHEX_CRLF : NIBHEX_LF)};
}

}  // namespace

// The end of the module's data and stack, from the linker.
extern "C" unsigned char __heap_base;  // NOLINT(bugprone-reserved-identifier): the linker names it

// Where the caller puts a block of input: at most nibhex_block_size() bytes.
extern "C" __attribute__((export_name("nibhex_input"))) unsigned char* nibhex_input() { return input; }

// Where a block's listing goes: nibhex_output_size() characters.
extern "C" __attribute__((export_name("nibhex_output"))) char* nibhex_output() { return output; }

extern "C" __attribute__((export_name("nibhex_output_size"))) std::size_t nibhex_output_size() { return sizeof output; }

extern "C" __attribute__((export_name("nibhex_block_size"))) std::size_t nibhex_block_size() { return kBlockSize; }

// Room that always takes a byte.
extern "C" __attribute__((export_name("nibhex_min_room"))) std::size_t nibhex_min_room() { return NIBHEX_MIN_ROOM; }

// Where nibhex_put leaves its read, column and status, three 32-bit words.
extern "C" __attribute__((export_name("nibhex_outcome"))) Outcome* nibhex_outcome() { return &outcome; }

// The first address past the module's own data: memory from here to its end
// is the caller's.
extern "C" __attribute__((export_name("nibhex_free_memory"))) std::uintptr_t nibhex_free_memory() {
    return (reinterpret_cast<std::uintptr_t>(&__heap_base) + 15) & ~std::uintptr_t{15};
}

// The characters that n more bytes bring from the given column (with finish
// non-zero, the line end that closes the last line too), for any n that a
// script number holds exactly (up to 2^53), where size_t has 32 bits: past
// what the library counts at once, whole blocks are counted apart, each the
// same from any column, as a block is whole lines. -1 for a column out of range or a length past 2^53.
extern "C" __attribute__((export_name("nibhex_size"))) double nibhex_size(unsigned column, int crlf, double n,
                                                                          int finish) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (std::isnan(n) || n < 0 || n >= kExact) return -1;
    const nibhex_encoder state = state_of(column, crlf);
    const auto count = static_cast<std::uint64_t>(n);
    const std::uint64_t blocks = count / kBlockSize;
    std::size_t rest = 0;
    if (nibhex_encoder_length(&state, static_cast<std::size_t>(count % kBlockSize), finish, &rest) != NIBHEX_OK) {
        return -1;
    }
    if (blocks == 0) return static_cast<double>(rest);
    std::size_t block = 0;
    nibhex_encoder_length(&state, kBlockSize, 0, &block);  // the state is sound: rest was counted
    const std::uint64_t total = blocks * block + rest;  // blocks < 2^36, a block's characters < 2^19
    return total < static_cast<std::uint64_t>(kExact) ? static_cast<double>(total) : -1;
}

// Lists as many of the n bytes at `in` as fit, in whole bytes, into at most
// room characters at `out`, from the given state (a column, 0 to 15, and CR
// LF line ends if crlf is non-zero, else LF); with finish non-zero and all n
// bytes listed, closes the last line too. `out` is the output buffer, or
// free memory (nibhex_free_memory) with room up to the memory's end;
// anything else lists nothing, so that a wrong address cannot overwrite the
// module's own data. Returns the characters written; nibhex_outcome() holds
// the bytes read, the column afterwards and the library's status.
extern "C" __attribute__((export_name("nibhex_put"))) std::size_t nibhex_put(unsigned column, int crlf,
                                                                          const unsigned char* in, std::size_t n,
                                                                          char* out, std::size_t room, int finish) {
    const auto at = reinterpret_cast<std::uintptr_t>(out);
    const std::uintptr_t end = __builtin_wasm_memory_size(0) * kPageSize;
    std::size_t most = 0;
    if (out == output) {
        most = sizeof output;
    } else if (at >= nibhex_free_memory() && at <= end) {
        most = end - at;
    }
    room = std::min(room, most);
    nibhex_encoder encoder = state_of(column, crlf);
    std::size_t read = 0;
    std::size_t written = 0;
    int status = nibhex_encoder_encode(&encoder, in, n, &read, out, room, &written);
    if (status == NIBHEX_OK && finish != 0) {
        std::size_t closed = 0;
        status = nibhex_encoder_finish(&encoder, out + written, room - written, &closed);
        written += closed;
    }
    outcome = Outcome{static_cast<std::uint32_t>(read), encoder.column, status};
    return written;
}
