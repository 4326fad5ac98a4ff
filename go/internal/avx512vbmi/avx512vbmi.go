// Package avx512vbmi builds the library's avx512vbmi kernel with AVX-512 F, BW and VBMI switched on for
// its file alone. The library calls it only on a CPU that has them.
package avx512vbmi
