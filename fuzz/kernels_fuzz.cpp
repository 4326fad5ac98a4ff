// Every line kernel this CPU supports against the scalar kernel, on whole
// lines at every alignment, with both line ends, with input and output buffers of exactly their
// size so that any read or write outside them is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernels/kernels.hpp"

using namespace nibhex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t misalign = data[0] % 64;
    const std::size_t lines = (size - 1) / kLineBytes;
    const std::size_t in_size = lines * kLineBytes;

    // The input at the chosen misalignment, ending where its allocation ends.
    std::unique_ptr<unsigned char[]> in_block(new unsigned char[misalign + in_size]);
    unsigned char* in = in_block.get() + misalign;
    if (in_size != 0) std::memcpy(in, data + 1, in_size);

    for (const LineEnd end : {LineEnd::kLf, LineEnd::kCrLf}) {
        const std::size_t out_size = lines * line_chars(end);
        std::unique_ptr<char[]> want(new char[out_size]);
        encode_lines_scalar(in, lines, want.get(), end);
        for (const Kernel& k : all_kernels()) {
            if (!kernel_supported(k)) continue;
            std::unique_ptr<char[]> got(new char[out_size]);
            k.encode(in, lines, got.get(), end);
            if (out_size != 0 && std::memcmp(got.get(), want.get(), out_size) != 0) std::abort();
        }
    }
    return 0;
}
