//go:build cgo

package nibhex

import (
	"bytes"
	"math"
	"runtime"
	"slices"
	"testing"
)

func TestKernel(t *testing.T) {
	names := []string{"avx512vbmi", "avx512bw", "avx2blocks", "avx2", "sse2", "neon", "scalar"}
	if !slices.Contains(names, Kernel()) {
		t.Errorf("Kernel() = %q, not one of the library's kernels", Kernel())
	}
	// Every CPU of these has its baseline kernel at least: a scalar kernel
	// there means the vector kernels were not built in.
	want := map[string][]string{"amd64": names[:4], "arm64": {"neon"}}[runtime.GOARCH]
	if want != nil && !slices.Contains(want, Kernel()) {
		t.Errorf("Kernel() = %q on %s, want one of %q", Kernel(), runtime.GOARCH, want)
	}
}

// The listing in Go and the C library's give the same bytes, whole or in a
// stream cut at the given points, and the same lengths.
func FuzzSameBytes(f *testing.F) {
	f.Add([]byte("Hi\n"), uint64(0), uint64(3))
	f.Add(caseBytes(300), uint64(0x0102030405060708), uint64(math.MaxInt/8*4))
	f.Add(caseBytes(4097), uint64(0xFFFF_0000_1234), uint64(math.MaxInt))
	f.Fuzz(func(t *testing.T, src []byte, cuts uint64, n uint64) {
		for _, e := range lineEnds {
			want := make([]byte, goLength(0, len(src), e, true))
			goEncode(want, src, e)
			if len(src) != 0 {
				got := make([]byte, libraryLength(len(src), e))
				if k := libraryEncode(got, src, e); !bytes.Equal(got[:k], want) {
					t.Fatalf("%v: C and Go differ", e)
				}
			}
			if int(n>>1) >= 0 && goLength(0, int(n>>1), e, true) != libraryLength(int(n>>1), e) {
				t.Fatalf("%v: lengths of %d differ", e, n>>1)
			}
			var out bytes.Buffer
			enc := e.NewEncoder(&out)
			for rest, c := src, cuts; len(rest) != 0; c = c>>5 | c<<59 {
				k := min(len(rest), 1+int(c%64)*int(c>>6%8+1)*int(c>>9%4*100+1))
				enc.Write(rest[:k])
				rest = rest[k:]
			}
			if enc.Close(); !bytes.Equal(out.Bytes(), want) {
				t.Fatalf("%v: the stream differs", e)
			}
		}
	})
}
