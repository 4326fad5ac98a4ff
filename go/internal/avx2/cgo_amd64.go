//go:build cgo

package avx2

// #cgo CPPFLAGS: -I${SRCDIR}/../clib/kernels -DNIBHEX_HAVE_X86_KERNELS
// #cgo CXXFLAGS: -std=c++20 -O2 -fno-exceptions -fno-rtti -mavx2
import "C"
