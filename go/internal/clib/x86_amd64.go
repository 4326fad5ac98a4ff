//go:build cgo

package clib

// The kernel table (dispatch.cpp) names these kernels, which are built with
// their own instruction sets; importing them links them in.
import (
	_ "nibhex/internal/avx2"
	_ "nibhex/internal/avx512bw"
	_ "nibhex/internal/avx512vbmi"
)
