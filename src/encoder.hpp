// The library's encoder with its line kernel given, so that the tests and
// benchmarks can run every kernel through the whole encoder. The public
// functions (nibhex.h) use the kernel that suits this CPU best.
#pragma once

#include <cstddef>

#include "kernels/kernels.hpp"
#include "nibhex.h"

namespace nibhex {

// nibhex_encoder_encode, with whole lines listed by `kernel`, which this CPU
// must support.
int encoder_encode_with(LineKernel kernel, nibhex_encoder* encoder, const void* in, std::size_t n,
                        std::size_t* read, char* out, std::size_t room, std::size_t* written);

}  // namespace nibhex
