//go:build cgo

package nibhex

/*
#include <stddef.h>
#include "nibhex.h"

// Results by value, so that no Go variable's address goes to C (which would
// move it to the heap on every call).
typedef struct { int status; size_t value; } go_result;
typedef struct { int status; size_t read; size_t written; } go_progress;

static go_result go_length(size_t n, nibhex_line_end end) {
	go_result r = {0, 0};
	r.status = nibhex_length(n, end, &r.value);
	return r;
}

static go_result go_encode(const void *in, size_t n, nibhex_line_end end, char *out, size_t room) {
	go_result r = {0, 0};
	r.status = nibhex_encode(in, n, end, out, room, &r.value);
	return r;
}

static go_result go_stream_length(const nibhex_encoder *encoder, size_t n) {
	go_result r = {0, 0};
	r.status = nibhex_encoder_length(encoder, n, 0, &r.value);
	return r;
}

// One chunk of a stream, from the start of a new listing when restart is
// set, so that a chunk costs one call; the state it starts from is kept in
// before.
static go_progress go_stream(nibhex_encoder *encoder, nibhex_encoder *before, int restart, nibhex_line_end end,
                             const void *in, size_t n, char *out, size_t room) {
	go_progress p = {0, 0, 0};
	if (restart) {
		p.status = nibhex_encoder_init(encoder, end);
		if (p.status != NIBHEX_OK) return p;
	}
	*before = *encoder;
	p.status = nibhex_encoder_encode(encoder, in, n, &p.read, out, room, &p.written);
	return p;
}

static go_result go_finish(nibhex_encoder *encoder, char *out, size_t room) {
	go_result r = {0, 0};
	r.status = nibhex_encoder_finish(encoder, out, room, &r.value);
	return r;
}
*/
import "C"

import (
	"math"
	"unsafe"
)

// Inputs from callPays bytes on go to C.
const cgoFrom = callPays

func cEnd(e LineEnd) C.nibhex_line_end {
	if e == CRLF {
		return C.NIBHEX_CRLF
	}
	return C.NIBHEX_LF
}

// status turns a status that cannot arise from this package's calls into a
// panic that names it, rather than a wrong listing.
func status(s C.int) {
	if s != C.NIBHEX_OK && s != C.NIBHEX_FULL {
		panic("nibhex: " + C.GoString(C.nibhex_status_text(s)))
	}
}

func libraryLength(n int, e LineEnd) int {
	r := C.go_length(C.size_t(n), cEnd(e))
	if r.status != C.NIBHEX_OK || r.value > math.MaxInt {
		return -1
	}
	return int(r.value)
}

func libraryEncode(dst, src []byte, e LineEnd) int {
	r := C.go_encode(unsafe.Pointer(unsafe.SliceData(src)), C.size_t(len(src)), cEnd(e),
		(*C.char)(unsafe.Pointer(unsafe.SliceData(dst))), C.size_t(len(dst)))
	switch r.status {
	case C.NIBHEX_ERROR_ROOM:
		panic(shortDst(len(dst), libraryLength(len(src), e)))
	case C.NIBHEX_ERROR_LENGTH:
		panic(errTooLong)
	}
	status(r.status)
	return int(r.value)
}

// libraryStream is a stream's state in the C library's encoder.
type libraryStream struct {
	state, before C.nibhex_encoder // now, and before the last chunk
}

// list lists what fits of src into dst, from a new listing's start when
// restart is set, and returns the bytes read and characters written.
func (s *libraryStream) list(dst, src []byte, restart bool, e LineEnd) (read, written int) {
	flag := C.int(0)
	if restart {
		flag = 1
	}
	p := C.go_stream(&s.state, &s.before, flag, cEnd(e), unsafe.Pointer(unsafe.SliceData(src)), C.size_t(len(src)),
		(*C.char)(unsafe.Pointer(unsafe.SliceData(dst))), C.size_t(len(dst)))
	status(p.status)
	return int(p.read), int(p.written)
}

// column is the number of bytes on the open line.
func (s *libraryStream) column() int { return int(s.state.column) }

// lengthBefore is the number of characters that n bytes bring from the
// state before the last chunk.
func (s *libraryStream) lengthBefore(n int) int {
	r := C.go_stream_length(&s.before, C.size_t(n))
	status(r.status)
	return int(r.value)
}

// finish closes the open line into dst and returns the characters written.
func (s *libraryStream) finish(dst []byte) int {
	r := C.go_finish(&s.state, (*C.char)(unsafe.Pointer(unsafe.SliceData(dst))), C.size_t(len(dst)))
	status(r.status)
	return int(r.value)
}

// Kernel returns the name of the C library's line kernel that this CPU
// runs, the fastest that it has: "avx512vbmi", "avx512bw", "avx2blocks",
// "avx2", "sse2", "neon" or "scalar". Built without cgo, the package lists in Go alone, and
// Kernel returns "go".
func Kernel() string { return C.GoString(C.nibhex_kernel()) }
