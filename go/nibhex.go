// Package nibhex lists bytes as NIBHEX text: every byte as two upper-case
// hex digits, low nibble first, sixteen bytes to a line, each line led by
// tab, "NIBHEX", tab and closed by a line end (LF, or CR LF). An empty input
// gives an empty listing. The bytes 48 69 0A list as "\tNIBHEX\t8496A0\n".
//
// Its functions have the shape of encoding/hex's: the package functions list
// with LF, and the same functions as methods of a LineEnd list with either
// (nibhex.CRLF.Encode(dst, src)).
//
// Built with cgo, long inputs go to the C library's encoder and the fastest
// line kernel that the CPU has; short ones, for which a call into C costs
// more than the listing, and every input when cgo is off (CGO_ENABLED=0, as
// in most cross builds), are listed in Go. Both give the same bytes. The
// library's sources come with the package; built with the tag nibhex_system,
// the package links the system's libnibhex instead, found by pkg-config.
//
// Every function may be called from many goroutines at once; an Encoder
// from NewEncoder is for one goroutine at a time.
package nibhex

import (
	"errors"
	"math"
	"strconv"
	"unsafe"
)

// LineEnd is what closes each line of a listing: LF, or CRLF. Its zero value
// is LF, and there is no other value.
type LineEnd bool

const (
	// LF closes each line with a line feed, as Unix text files have it.
	LF LineEnd = false
	// CRLF closes each line with a carriage return and a line feed, as
	// Windows text files have it.
	CRLF LineEnd = true
)

// String returns "LF" or "CRLF".
func (e LineEnd) String() string {
	if e == CRLF {
		return "CRLF"
	}
	return "LF"
}

// EncodedLen returns the length of the listing of n bytes with LF line ends:
// 2n + 9 ceil(n / 16). It returns -1 when n is negative or that length
// exceeds the largest int (which only a 32-bit platform can meet).
func EncodedLen(n int) int { return LF.EncodedLen(n) }

// EncodedLen returns the length of the listing of n bytes with line end e:
// 2n + (8 + the line end's length) ceil(n / 16). It returns -1 when n is
// negative or that length exceeds the largest int.
func (e LineEnd) EncodedLen(n int) int {
	if n < 0 {
		return -1
	}
	if n < cgoFrom {
		return goLength(0, n, e, true)
	}
	return libraryLength(n, e)
}

// Encode lists src into dst with LF line ends and returns the number of
// bytes written: EncodedLen(len(src)), the last line end included. Like
// encoding/hex.Encode, it panics if dst is shorter than that, and then
// writes nothing. src and dst must not overlap.
func Encode(dst, src []byte) int { return LF.Encode(dst, src) }

// Encode lists src into dst with line end e and returns the number of bytes
// written: e.EncodedLen(len(src)). It panics, writing nothing, if dst is
// shorter than that, as encoding/hex.Encode does. src and dst must not
// overlap.
func (e LineEnd) Encode(dst, src []byte) int {
	if len(src) < cgoFrom {
		need := goLength(0, len(src), e, true)
		if len(dst) < need {
			panic(shortDst(len(dst), need))
		}
		return goEncode(dst, src, e)
	}
	return libraryEncode(dst, src, e)
}

// AppendEncode appends the listing of src with LF line ends to dst and
// returns the extended slice.
func AppendEncode(dst, src []byte) []byte { return LF.AppendEncode(dst, src) }

// AppendEncode appends the listing of src with line end e to dst and returns
// the extended slice. It panics only when the listing is longer than the
// largest int, which no slice can hold.
func (e LineEnd) AppendEncode(dst, src []byte) []byte {
	need := e.EncodedLen(len(src))
	if need < 0 || need > math.MaxInt-len(dst) {
		panic(errTooLong)
	}
	at := len(dst)
	if cap(dst)-at < need {
		grown := make([]byte, at, at+need)
		copy(grown, dst)
		dst = grown
	}
	n := e.Encode(dst[at:at+need], src)
	return dst[:at+n]
}

// EncodeToString returns the listing of src with LF line ends.
func EncodeToString(src []byte) string { return LF.EncodeToString(src) }

// EncodeToString returns the listing of src with line end e. It panics only
// when the listing is longer than the largest int.
func (e LineEnd) EncodeToString(src []byte) string {
	out := e.AppendEncode(nil, src)
	if len(out) == 0 {
		return ""
	}
	// out is not kept or changed after this, so the string may share it.
	return unsafe.String(&out[0], len(out))
}

var (
	errTooLong    = errors.New("nibhex: the listing would be longer than the largest int")
	errAfterClose = errors.New("nibhex: write after Close")
	errBadWrite   = errors.New("nibhex: the writer reported an impossible count")
)

func shortDst(have, need int) string {
	return "nibhex: dst holds " + strconv.Itoa(have) + " bytes, the listing needs " + strconv.Itoa(need)
}
