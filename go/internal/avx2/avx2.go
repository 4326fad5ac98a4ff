// Package avx2 builds the library's avx2 kernel with AVX2 switched on for
// its file alone. The library calls it only on a CPU that has them.
package avx2
