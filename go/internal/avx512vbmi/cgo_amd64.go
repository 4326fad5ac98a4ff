//go:build cgo

package avx512vbmi

// #cgo CPPFLAGS: -I${SRCDIR}/../clib/kernels -DNIBHEX_HAVE_X86_KERNELS
// #cgo CXXFLAGS: -std=c++20 -O2 -fno-exceptions -fno-rtti -mavx512f -mavx512bw -mavx512vbmi
import "C"

// Its line loop is the AVX-512 BW kernel's.
import _ "nibhex/internal/avx512bw"
