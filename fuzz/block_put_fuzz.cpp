// Differential fuzzing of the encoder: the block put of one line kernel, fed
// the input cut into fuzzer-chosen pieces from a fuzzer-chosen column, with a
// fuzzer-chosen line end,
// against one put per byte, and both against a slow listing built here
// straight from its definition.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "listing_encoder.hpp"

namespace {

using namespace nibhex;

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
    std::vector<const Kernel*> kernels;
    for (const Kernel& k : all_kernels()) {
        if (kernel_supported(k)) kernels.push_back(&k);
    }
    const Kernel& kernel = *kernels[fdp.ConsumeIntegralInRange<std::size_t>(0, kernels.size() - 1)];
    const bool crlf = fdp.ConsumeBool();
    const LineEnd end = crlf ? LineEnd::kCrLf : LineEnd::kLf;
    const std::size_t lead = fdp.ConsumeIntegralInRange<std::size_t>(0, 15);
    std::vector<std::size_t> cuts(fdp.ConsumeIntegralInRange<std::size_t>(0, 12));
    for (std::size_t& c : cuts) c = fdp.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::vector<unsigned char> input = fdp.ConsumeRemainingBytes<unsigned char>();

    // One put per byte.
    ListingEncoder by_byte{};
    listing_init(by_byte, end);
    std::string per_byte;
    char piece[listing_max_output(1, LineEnd::kCrLf)];
    for (unsigned char b : input) per_byte.append(piece, listing_put(by_byte, b, piece));
    per_byte.append(piece, listing_finish(by_byte, piece));

    // A few bytes by put to start at any column, then the block put over the
    // pieces, each into a buffer of exactly the size the encoder advertises.
    ListingEncoder by_block{};
    listing_init(by_block, end);
    std::string block;
    std::size_t i = 0;
    for (; i < lead && i < input.size(); ++i) block.append(piece, listing_put(by_block, input[i], piece));
    std::size_t next_cut = 0;
    while (i < input.size()) {
        std::size_t n = input.size() - i;
        if (next_cut < cuts.size()) n = std::min(n, cuts[next_cut++]);
        std::vector<unsigned char> in(input.begin() + static_cast<std::ptrdiff_t>(i),
                                      input.begin() + static_cast<std::ptrdiff_t>(i + n));
        std::vector<char> out(listing_max_output(n, end));
        block.append(out.data(), listing_put_block_with(by_block, kernel.encode, in.data(), n, out.data()));
        i += n;
        check(by_block.column == i % kLineBytes);
    }
    block.append(piece, listing_finish(by_block, piece));

    const std::string defined = defined_listing(input, crlf ? "\r\n" : "\n");
    check(per_byte == defined);
    check(block == defined);
    return 0;
}
