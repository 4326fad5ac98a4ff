//go:build !cgo

package nibhex

import "math"

// Without cgo every input is listed in Go.
const cgoFrom = math.MaxInt

func libraryLength(n int, e LineEnd) int { return goLength(0, n, e, true) }

func libraryEncode(dst, src []byte, e LineEnd) int {
	need := goLength(0, len(src), e, true)
	if need < 0 {
		panic(errTooLong)
	}
	if len(dst) < need {
		panic(shortDst(len(dst), need))
	}
	return goEncode(dst, src, e)
}

// libraryStream is never used without cgo: cgoFrom is never reached.
type libraryStream struct{}

func (*libraryStream) list(_, _ []byte, _ bool, _ LineEnd) (read, written int) { panic("unreachable") }
func (*libraryStream) column() int                                             { return 0 }
func (*libraryStream) lengthBefore(int) int                                    { return 0 }
func (*libraryStream) finish([]byte) int                                       { return 0 }

// Kernel returns "go": built without cgo, the package lists in Go alone.
// With cgo it names the C library's line kernel that this CPU runs.
func Kernel() string { return "go" }
