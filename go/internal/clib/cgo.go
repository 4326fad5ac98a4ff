//go:build cgo

package clib

// #cgo CPPFLAGS: -I${SRCDIR}/kernels
// #cgo CXXFLAGS: -std=c++20 -O2 -fno-exceptions -fno-rtti
// #cgo amd64 CPPFLAGS: -DNIBHEX_HAVE_X86_KERNELS
// #cgo arm64 CPPFLAGS: -DNIBHEX_HAVE_NEON_KERNEL
import "C"
