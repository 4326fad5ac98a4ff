// Benchmarks of the Go package's Encode beside encoding/hex.Encode, for
// bench/go.sh, which runs them with the C library's own (library_bench).
package bench

import (
	"encoding/hex"
	"math/rand"
	"testing"

	"nibhex"
)

var sizes = []struct {
	name string
	n    int
}{{"16", 16}, {"79", 79}, {"80", 80}, {"128", 128}, {"64KiB", 64 << 10}, {"64MiB", 64 << 20}}

func input(n int) []byte {
	b := make([]byte, n)
	rand.New(rand.NewSource(1)).Read(b)
	return b
}

func BenchmarkEncode(b *testing.B) {
	for _, s := range sizes {
		src := input(s.n)
		b.Run("nibhex/"+s.name, func(b *testing.B) {
			dst := make([]byte, nibhex.EncodedLen(len(src)))
			b.SetBytes(int64(len(src)))
			for i := 0; i < b.N; i++ {
				nibhex.Encode(dst, src)
			}
		})
		b.Run("hex/"+s.name, func(b *testing.B) {
			dst := make([]byte, hex.EncodedLen(len(src)))
			b.SetBytes(int64(len(src)))
			for i := 0; i < b.N; i++ {
				hex.Encode(dst, src)
			}
		})
	}
}

// The streaming encoder into a writer that keeps nothing, 64 KiB a write.
func BenchmarkEncoder(b *testing.B) {
	src := input(64 << 10)
	b.SetBytes(int64(len(src)))
	enc := nibhex.NewEncoder(discard{})
	for i := 0; i < b.N; i++ {
		enc.Write(src)
	}
	enc.Close()
}

type discard struct{}

func (discard) Write(p []byte) (int, error) { return len(p), nil }
