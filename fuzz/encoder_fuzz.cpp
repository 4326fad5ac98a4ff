// Differential fuzzing of the library through its public functions: the
// whole listing at once, one encoder fed one byte per call, and one fed
// fuzzer-chosen pieces into fuzzer-chosen rooms through a fuzzer-chosen line
// kernel, each with a fuzzer-chosen line end, all against a slow listing
// built here straight from its definition. Every room is a buffer of exactly
// its size, so that a write past it is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder.hpp"
#include "nibhex.h"

namespace {

// The listing by its definition: per byte, the low then the high nibble's
// digit; per sixteen bytes, one line with its prefix and line end.
std::string defined_listing(const std::vector<unsigned char>& bytes, const char* line_end) {
    const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t line = 0; line * 16 < bytes.size(); ++line) {
        out += "\tNIBHEX\t";
        for (std::size_t i = line * 16; i < bytes.size() && i < line * 16 + 16; ++i) {
            out += digits[bytes[i] % 16];
            out += digits[bytes[i] / 16];
        }
        out += line_end;
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<const nibhex::Kernel*> kernels;
    for (const nibhex::Kernel& k : nibhex::all_kernels()) {
        if (nibhex::kernel_supported(k)) kernels.push_back(&k);
    }
    const nibhex::Kernel& kernel = *kernels[fdp.ConsumeIntegralInRange<std::size_t>(0, kernels.size() - 1)];
    const bool crlf = fdp.ConsumeBool();
    const nibhex_line_end end = crlf ? NIBHEX_CRLF : NIBHEX_LF;
    std::vector<std::size_t> cuts(fdp.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (std::size_t& c : cuts) c = fdp.ConsumeIntegralInRange<std::size_t>(0, 300);
    std::vector<std::size_t> rooms(fdp.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (std::size_t& r : rooms) r = fdp.ConsumeIntegralInRange<std::size_t>(0, 800);
    const std::vector<unsigned char> input = fdp.ConsumeRemainingBytes<unsigned char>();
    const std::string defined = defined_listing(input, crlf ? "\r\n" : "\n");

    // All at once, into exactly the listing's length.
    std::size_t length = 0;
    check(nibhex_length(input.size(), end, &length) == NIBHEX_OK && length == defined.size());
    std::vector<char> whole(length);
    std::size_t written = 0;
    check(nibhex_encode(input.data(), input.size(), end, whole.data(), length, &written) == NIBHEX_OK);
    check(std::string(whole.data(), written) == defined);

    // One byte per call.
    nibhex_encoder by_byte;
    nibhex_encoder_init(&by_byte, end);
    std::string per_byte;
    for (unsigned char b : input) {
        std::vector<char> room(NIBHEX_MIN_ROOM);
        std::size_t read = 0;
        check(nibhex_encoder_encode(&by_byte, &b, 1, &read, room.data(), room.size(), &written) == NIBHEX_OK);
        per_byte.append(room.data(), written);
    }
    std::vector<char> last(2);
    check(nibhex_encoder_finish(&by_byte, last.data(), last.size(), &written) == NIBHEX_OK);
    per_byte.append(last.data(), written);
    check(per_byte == defined);

    // Pieces into rooms of the fuzzer's sizes; a room that cannot take a
    // byte must be refused, and is then made large enough.
    nibhex_encoder by_piece;
    nibhex_encoder_init(&by_piece, end);
    std::string pieces;
    std::size_t i = 0;
    std::size_t next_cut = 0;
    std::size_t next_room = 0;
    while (i < input.size()) {
        std::size_t n = input.size() - i;
        if (next_cut < cuts.size()) n = std::min(n, cuts[next_cut++]);
        std::size_t done = 0;
        while (done < n) {
            std::size_t size = next_room < rooms.size() ? rooms[next_room++] : 4096;
            std::vector<char> room(size);
            std::size_t read = 0;
            const int status = nibhex::encoder_encode_with(kernel.encode, &by_piece, input.data() + i + done, n - done,
                                                           &read, room.data(), size, &written);
            if (status == NIBHEX_ERROR_ROOM) {
                check(size < NIBHEX_MIN_ROOM && read == 0 && written == 0);
                continue;
            }
            check((status == NIBHEX_OK || status == NIBHEX_FULL) && read > 0 && written <= size);
            pieces.append(room.data(), written);
            done += read;
        }
        i += n;
        check(by_piece.column == i % 16);
    }
    check(nibhex_encoder_finish(&by_piece, last.data(), last.size(), &written) == NIBHEX_OK);
    pieces.append(last.data(), written);
    check(pieces == defined);
    return 0;
}
