package nibhex

import "math"

// The listing in Go: the whole of it when cgo is off, and inputs too short
// to pay for a call into C when it is on.

// From this many bytes on, a call into C pays: it costs some 40 ns before
// it lists anything, which the listing in Go spends on 64 to 80 bytes
// (bench/go.sh: 36 ns for 64 bytes in Go, 42 in C; 44 and 43 for 80).
const callPays = 80

const (
	lineBytes = 16           // input bytes per full line
	prefix    = "\tNIBHEX\t" // leads every line
)

// digitPairs[b] is byte b's two digits, low nibble first.
var digitPairs = func() (pairs [256][2]byte) {
	const digits = "0123456789ABCDEF"
	for b := range pairs {
		pairs[b] = [2]byte{digits[b&0x0F], digits[b>>4]}
	}
	return pairs
}()

func lineEndText(e LineEnd) string {
	if e == CRLF {
		return "\r\n"
	}
	return "\n"
}

// goLength is the number of characters that n bytes bring from this column
// (0 to 15) of a line, the line end of a partial last line counted when
// finish is set; -1 when that exceeds the largest int. n is split as
// 16q + r so that nothing overflows before it is checked.
func goLength(column, n int, e LineEnd, finish bool) int {
	q, last := n/lineBytes, column+n%lineBytes
	opened := q + (last+lineBytes-1)/lineBytes
	if column != 0 {
		opened--
	}
	closed := q + last/lineBytes
	if finish && last%lineBytes != 0 {
		closed++
	}
	endLen := len(lineEndText(e))
	if n > math.MaxInt/2 || opened > math.MaxInt/len(prefix) || closed > math.MaxInt/endLen {
		return -1
	}
	digits, prefixes, ends := 2*n, opened*len(prefix), closed*endLen
	if prefixes > math.MaxInt-digits || ends > math.MaxInt-digits-prefixes {
		return -1
	}
	return digits + prefixes + ends
}

// goList lists src from this column of a line on into dst, which holds at
// least goLength(column, len(src), e, false) characters, and returns the
// characters written and the column where the listing stops. A partial last
// line stays open: goFinish closes it.
func goList(dst, src []byte, column int, e LineEnd) (written, next int) {
	end := lineEndText(e)
	o := 0
	// Close the open line byte by byte, then whole lines, then what is left.
	for column != 0 && len(src) != 0 {
		pair := digitPairs[src[0]]
		dst[o], dst[o+1] = pair[0], pair[1]
		o += 2
		src = src[1:]
		if column++; column == lineBytes {
			column = 0
			o += copy(dst[o:], end)
		}
	}
	for len(src) >= lineBytes {
		line := dst[o : o+len(prefix)+2*lineBytes+len(end)]
		copy(line, prefix)
		digits := line[len(prefix) : len(prefix)+2*lineBytes]
		for i, b := range src[:lineBytes] {
			pair := digitPairs[b]
			digits[2*i], digits[2*i+1] = pair[0], pair[1]
		}
		copy(line[len(prefix)+2*lineBytes:], end)
		o += len(line)
		src = src[lineBytes:]
	}
	if len(src) != 0 {
		o += copy(dst[o:], prefix)
		for _, b := range src {
			pair := digitPairs[b]
			dst[o], dst[o+1] = pair[0], pair[1]
			o += 2
		}
		column = len(src)
	}
	return o, column
}

// goFinish writes the line end of an open line into dst and returns its
// length; at a line start (column 0) it writes nothing.
func goFinish(dst []byte, column int, e LineEnd) int {
	if column == 0 {
		return 0
	}
	return copy(dst, lineEndText(e))
}

// goEncode is the whole listing of src in dst, which holds
// goLength(0, len(src), e, true) characters.
func goEncode(dst, src []byte, e LineEnd) int {
	n, column := goList(dst, src, 0, e)
	return n + goFinish(dst[n:], column, e)
}
