package nibhex

import "io"

const (
	bufferSize = 64 << 10 // the most listed into w at once
	goChunk    = 16 << 10 // input bytes listed in Go at once: at most 43,010 characters
)

// NewEncoder returns a writer that lists what is written to it into w, with
// LF line ends. Each Write passes the listing of its bytes on to w before it
// returns, all but the line end of a partial last line, which the next byte
// or Close brings. Close writes that line end and reports any error of w;
// it does not close w.
//
// Write reports as written only the bytes whose listing w took whole; once w
// fails, the Encoder keeps that error and writes no more. Write after Close
// fails too. An Encoder is for one goroutine at a time.
func NewEncoder(w io.Writer) io.WriteCloser { return LF.NewEncoder(w) }

// NewEncoder returns a writer that lists what is written to it into w, with
// line end e, as the package's NewEncoder does with LF.
func (e LineEnd) NewEncoder(w io.Writer) io.WriteCloser { return &encoder{w: w, end: e} }

type encoder struct {
	w      io.Writer
	end    LineEnd
	column int  // bytes on the open line
	inC    bool // lib holds the stream's state; else column does, and lib is stale
	lib    libraryStream
	buf    []byte
	err    error // w's, kept
	closed bool
}

// buffer returns the encoder's buffer, of at least n characters.
func (enc *encoder) buffer(n int) []byte {
	if len(enc.buf) < n {
		enc.buf = make([]byte, max(n, 2*len(enc.buf), 512))
	}
	return enc.buf
}

func (enc *encoder) Write(p []byte) (int, error) {
	if enc.err != nil {
		return 0, enc.err
	}
	if enc.closed {
		return 0, errAfterClose
	}
	total := 0
	for len(p) != 0 {
		taken, err := enc.chunk(p)
		total += taken
		if err != nil {
			enc.err = err
			return total, err
		}
		p = p[taken:]
	}
	return total, nil
}

// chunk lists a chunk of p into w and returns the bytes of p that it took;
// on an error, the bytes whose listing w took whole.
func (enc *encoder) chunk(p []byte) (taken int, err error) {
	long := len(p) >= cgoFrom
	head, headChars := 0, 0
	if !long {
		head = min(len(p), goChunk)
	} else if !enc.inC && enc.column != 0 {
		head = lineBytes - enc.column
	}
	buf := enc.buffer(goLength(enc.column, head, enc.end, false))
	if long {
		buf = enc.buffer(bufferSize)
	}
	startColumn := enc.column
	if head != 0 {
		// In Go: a short input, or a long one's head up to a line start,
		// from which the C library's encoder starts anew.
		headChars, enc.column = goList(buf, p[:head], enc.column, enc.end)
		enc.inC = false
	}
	read, chars := 0, 0
	if long {
		read, chars = enc.lib.list(buf[headChars:], p[head:], !enc.inC, enc.end)
		enc.inC = true
		enc.column = enc.lib.column()
	}
	total := headChars + chars
	n, err := enc.w.Write(buf[:total])
	if n < 0 || n > total {
		n = 0
		if err == nil {
			err = errBadWrite
		}
	}
	if err == nil && n < total {
		err = io.ErrShortWrite
	}
	if err != nil {
		// The bytes whose listing w took whole: the head's, then the C
		// chunk's, each counted from its own starting state.
		if n <= headChars {
			return whole(head, n, func(j int) int { return goLength(startColumn, j, enc.end, false) }), err
		}
		return head + whole(read, n-headChars, enc.lib.lengthBefore), err
	}
	return head + read, nil
}

// whole is the largest j <= n for which length(j) <= chars: the bytes whose
// listing lies whole within chars characters. length grows with j.
func whole(n, chars int, length func(j int) int) int {
	lo, hi := 0, n
	for lo < hi {
		mid := lo + (hi-lo+1)/2
		if length(mid) <= chars {
			lo = mid
		} else {
			hi = mid - 1
		}
	}
	return lo
}

// Close writes the line end of a partial last line and reports w's error,
// this one's or an earlier one. It does not close w.
func (enc *encoder) Close() error {
	if enc.err != nil {
		return enc.err
	}
	if enc.closed {
		return nil
	}
	enc.closed = true
	buf := enc.buffer(2)
	var n int
	if enc.inC {
		n = enc.lib.finish(buf)
	} else {
		n = goFinish(buf, enc.column, enc.end)
	}
	enc.column = 0
	if n == 0 {
		return nil
	}
	k, err := enc.w.Write(buf[:n])
	if err == nil && k != n {
		err = io.ErrShortWrite
	}
	enc.err = err
	return err
}
