//go:build cgo

package avx512bw

// #cgo CPPFLAGS: -I${SRCDIR}/../clib/kernels -DNIBHEX_HAVE_X86_KERNELS
// #cgo CXXFLAGS: -std=c++20 -O2 -fno-exceptions -fno-rtti -mavx512f -mavx512bw
import "C"

// Its lines below the block threshold are the AVX2 kernel's.
import _ "nibhex/internal/avx2"
