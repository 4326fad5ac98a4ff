// Package avx512bw builds the library's avx512bw kernel with AVX-512 F and BW switched on for
// its file alone. The library calls it only on a CPU that has them.
package avx512bw
