// Every line kernel this CPU supports, and the portable blocks kernel (the
// block kernels' driver, on any CPU), against the scalar kernel, on whole
// lines, with both line ends. data[0] chooses the input's misalignment,
// data[1] the output's; the rest are the lines, listed as they are and, to
// reach the large-input paths (aligned blocks, from 128 lines in the portable
// kernel and 256 in the AVX2 one) from short fuzz inputs, tiled into 128 to
// 2303 lines. Buffers end where their allocations end, so that a
// read or write past them is caught; bytes before the output must stay as
// they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kernels/kernels.hpp"
#include "kernels/test_kernels.hpp"

using namespace nibhex;

namespace {

constexpr char kUntouched = '#';

void check_kernels(const unsigned char* in, std::size_t lines, std::size_t out_misalign) {
    for (const LineEnd end : {LineEnd::kLf, LineEnd::kCrLf}) {
        const std::size_t out_size = lines * line_chars(end);
        std::unique_ptr<char[]> want(new char[out_size]);
        encode_lines_scalar(in, lines, want.get(), end);
        std::unique_ptr<char[]> got_block(new char[out_misalign + out_size]);
        char* const got = got_block.get() + out_misalign;
        static const std::vector<Kernel> kernels = test::tested_kernels();
        for (const Kernel& k : kernels) {
            std::memset(got_block.get(), kUntouched, out_misalign + out_size);
            k.encode(in, lines, got, end);
            if (out_size != 0 && std::memcmp(got, want.get(), out_size) != 0) std::abort();
            for (std::size_t i = 0; i < out_misalign; ++i) {
                if (got_block[i] != kUntouched) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t in_misalign = data[0] % 64;
    const std::size_t out_misalign = data[1] % 64;
    const std::size_t lines = (size - 2) / kLineBytes;
    const unsigned char* const line_bytes = data + 2;

    // The input at the chosen misalignment, ending where its allocation ends.
    std::unique_ptr<unsigned char[]> in_block(new unsigned char[in_misalign + lines * kLineBytes]);
    unsigned char* in = in_block.get() + in_misalign;
    if (lines != 0) std::memcpy(in, line_bytes, lines * kLineBytes);
    check_kernels(in, lines, out_misalign);

    if (lines == 0) return 0;
    const std::size_t tiled = 128 + (std::size_t{data[1]} * 8 + lines) % 2176;
    std::unique_ptr<unsigned char[]> tiled_block(new unsigned char[in_misalign + tiled * kLineBytes]);
    unsigned char* tiled_in = tiled_block.get() + in_misalign;
    for (std::size_t line = 0; line < tiled; ++line) {
        std::memcpy(tiled_in + line * kLineBytes, line_bytes + line % lines * kLineBytes, kLineBytes);
    }
    check_kernels(tiled_in, tiled, out_misalign);
    return 0;
}
