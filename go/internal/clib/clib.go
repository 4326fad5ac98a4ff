// Package clib builds the C library's encoder, its kernel choice and the
// kernels that need no more than the architecture's baseline (scalar, SSE2
// on amd64, NEON on arm64). Its C++ files are the library's own sources,
// linked here from the repository and laid in as files by the release. The
// kernels for wider instruction sets are packages of their own, since cgo
// flags hold for a whole package and each needs its own.
package clib
