package nibhex

import (
	"bytes"
	"errors"
	"io"
	"math"
	"math/rand"
	"os"
	"os/exec"
	"strconv"
	"strings"
	"sync"
	"testing"
)

// reference is the listing built straight from its definition, apart from
// the package's code: a digit table instead of the digit rule, lines cut
// from the whole. open leaves a partial last line without its line end.
func reference(src []byte, e LineEnd, open bool) string {
	const hex = "0123456789ABCDEF"
	end := "\n"
	if e == CRLF {
		end = "\r\n"
	}
	var b strings.Builder
	for i, v := range src {
		if i%16 == 0 {
			b.WriteString("\tNIBHEX\t")
		}
		b.WriteByte(hex[v%16])
		b.WriteByte(hex[v/16])
		if i%16 == 15 || (i == len(src)-1 && !open) {
			b.WriteString(end)
		}
	}
	return b.String()
}

// mulberry32, as tests/library/cases.mjs has it, so that the inputs are the
// library's shared cases.
func generator(seed uint32) func() uint32 {
	a := seed
	return func() uint32 {
		a += 0x6d2b79f5
		t := a
		t = (t ^ t>>15) * (t | 1)
		t ^= t + (t^t>>7)*(t|61)
		return t ^ t>>14
	}
}

func caseBytes(n int) []byte {
	next := generator(uint32(n))
	out := make([]byte, n)
	for i := range out {
		out[i] = byte(next() >> 24) // floor(next() / 2^32 * 256)
	}
	return out
}

// The shared cases (tests/library/cases.mjs), and lengths about the line and
// about where a call into C starts to pay.
func cases() map[string][]byte {
	all := make([]byte, 256)
	for i := range all {
		all[i] = byte(i)
	}
	out := map[string][]byte{"empty": {}, "all 256 values": all}
	for _, n := range []int{1, 15, 16, 17, 31, 32, 33, cgoLimit - 1, cgoLimit, cgoLimit + 1, 4097, 100003, 300007} {
		out["random "+strconv.Itoa(n)] = caseBytes(n)
	}
	return out
}

// Where inputs go to C when cgo is on.
const cgoLimit = callPays

var lineEnds = []LineEnd{LF, CRLF}

// Every way of listing gives the reference's bytes.
func TestEveryWay(t *testing.T) {
	for name, src := range cases() {
		for _, e := range lineEnds {
			want := reference(src, e, false)
			if got := e.EncodedLen(len(src)); got != len(want) {
				t.Errorf("%s, %v: EncodedLen %d, want %d", name, e, got, len(want))
			}
			dst := bytes.Repeat([]byte{0xEE}, len(want)+3)
			if n := e.Encode(dst, src); n != len(want) || string(dst[:n]) != want || string(dst[n:]) != "\xEE\xEE\xEE" {
				t.Errorf("%s, %v: Encode wrote %d, a different listing or past it", name, e, n)
			}
			if got := e.EncodeToString(src); got != want {
				t.Errorf("%s, %v: EncodeToString differs", name, e)
			}
			for _, lead := range [][]byte{nil, []byte("lead"), make([]byte, 3, 3+len(want))} {
				got := e.AppendEncode(lead, src)
				if string(got) != string(lead)+want {
					t.Errorf("%s, %v: AppendEncode after %q differs", name, e, lead)
				}
			}
			var out bytes.Buffer
			enc := e.NewEncoder(&out)
			rng := rand.New(rand.NewSource(int64(len(src))))
			for rest := src; len(rest) != 0; {
				n := rng.Intn(min(len(rest), 600) + 1)
				if rng.Intn(8) == 0 {
					n = min(len(rest), 70000)
				}
				if k, err := enc.Write(rest[:n]); k != n || err != nil {
					t.Fatalf("%s, %v: Write %d gave %d, %v", name, e, n, k, err)
				}
				rest = rest[n:]
			}
			if err := enc.Close(); err != nil || out.String() != want {
				t.Errorf("%s, %v: NewEncoder listed %d characters (%v), want %d", name, e, out.Len(), err, len(want))
			}
		}
	}
	// The package functions are LF's.
	src := caseBytes(300)
	dst := make([]byte, EncodedLen(len(src)))
	if Encode(dst, src) != len(dst) || string(dst) != reference(src, LF, false) ||
		EncodeToString(src) != string(dst) || string(AppendEncode(nil, src)) != string(dst) {
		t.Error("the package functions do not list with LF")
	}
	var out bytes.Buffer
	enc := NewEncoder(&out)
	if _, err := enc.Write(src); err != nil || enc.Close() != nil || out.String() != string(dst) {
		t.Error("NewEncoder does not list with LF")
	}
	if LF.String() != "LF" || CRLF.String() != "CRLF" {
		t.Error("String")
	}
}

func TestEncodedLen(t *testing.T) {
	// 2n + (8 + line end) ceil(n / 16); -1 for what no int holds.
	big := math.MaxInt / 2 // its listing is longer than any int
	for _, c := range []struct {
		n        int
		lf, crlf int
	}{
		{0, 0, 0}, {1, 11, 12}, {16, 41, 42}, {17, 52, 54}, {79, 4*41 + 39, 4*42 + 40}, {80, 5 * 41, 5 * 42},
		{81, 5*41 + 11, 5*42 + 12}, {128, 8 * 41, 8 * 42},
		{129, 8*41 + 11, 8*42 + 12}, {-1, -1, -1}, {math.MinInt, -1, -1}, {big, -1, -1},
		{big + 1, -1, -1}, {math.MaxInt, -1, -1},
	} {
		if got := EncodedLen(c.n); got != c.lf {
			t.Errorf("EncodedLen(%d) = %d, want %d", c.n, got, c.lf)
		}
		if got := CRLF.EncodedLen(c.n); got != c.crlf {
			t.Errorf("CRLF.EncodedLen(%d) = %d, want %d", c.n, got, c.crlf)
		}
	}
	// The largest n whose listing an int holds, and the one after it.
	per := func(e LineEnd) int { return 2*16 + 8 + len(lineEndText(e)) }
	for _, e := range lineEnds {
		n := math.MaxInt / per(e) * 16
		if got := e.EncodedLen(n); got != n/16*per(e) {
			t.Errorf("%v: EncodedLen(%d) = %d, want %d", e, n, got, n/16*per(e))
		}
		if got := e.EncodedLen(n + 16); got != -1 {
			t.Errorf("%v: EncodedLen(%d) = %d, want -1", e, n+16, got)
		}
	}
}

// Encode into too short a dst panics, as encoding/hex's does, and writes
// nothing.
func TestEncodeShortDst(t *testing.T) {
	for _, n := range []int{1, cgoLimit - 1, cgoLimit, 5000} {
		for _, e := range lineEnds {
			src := caseBytes(n)
			dst := bytes.Repeat([]byte{0xEE}, e.EncodedLen(n)-1)
			func() {
				defer func() {
					if recover() == nil {
						t.Errorf("%v, %d bytes: no panic", e, n)
					}
				}()
				e.Encode(dst, src)
			}()
			if bytes.Count(dst, []byte{0xEE}) != len(dst) {
				t.Errorf("%v, %d bytes: Encode wrote into a dst it panicked on", e, n)
			}
		}
	}
}

// failing takes up to room characters, then fails (with err, or takes fewer
// than it is given and says nothing when err is nil).
type failing struct {
	room int
	err  error
	got  []byte
}

func (w *failing) Write(p []byte) (int, error) {
	n := min(len(p), w.room)
	w.got = append(w.got, p[:n]...)
	w.room -= n
	if n < len(p) {
		return n, w.err
	}
	return n, nil
}

// A writer that fails: Write counts only bytes whose listing it took whole,
// and the Encoder then keeps its error.
func TestEncoderWriterFails(t *testing.T) {
	boom := errors.New("boom")
	for _, e := range lineEnds {
		for _, writes := range [][]int{{3000}, {5, 3000}, {200, 200, 200}, {40, 1, 1, 1000}, {70000, 70000}} {
			var src []byte
			for _, n := range writes {
				src = append(src, caseBytes(n)...)
			}
			full := reference(src, e, true)
			for _, room := range []int{0, 1, 9, 10, 11, 40, 41, 42, 43, 500, 4097, 65536 + 7, len(full) - 1} {
				for _, err := range []error{boom, nil} {
					w := &failing{room: room, err: err}
					enc := e.NewEncoder(w)
					listed, rest := 0, src
					var got error
					for _, n := range writes {
						k, werr := enc.Write(rest[:n])
						listed += k
						rest = rest[n:]
						if werr != nil {
							got = werr
							break
						}
						if k != n {
							t.Fatalf("%v, %v, room %d: Write took %d of %d without an error", e, writes, room, k, n)
						}
					}
					want := boom
					if err == nil {
						want = io.ErrShortWrite
					}
					if room >= len(full) {
						continue
					}
					// What w took holds the listing of the bytes counted, and not
					// that of one more.
					open := reference(src[:listed], e, true)
					if got != want || !strings.HasPrefix(string(w.got), open) ||
						len(reference(src[:listed+1], e, true)) <= len(w.got) {
						t.Errorf("%v, %v, room %d, %v: %v after %d bytes, w took %d characters", e, writes, room, err,
							got, listed, len(w.got))
					}
					if k, werr := enc.Write(src[:1]); k != 0 || werr != want {
						t.Errorf("%v, room %d: Write after a failure gave %d, %v", e, room, k, werr)
					}
					if cerr := enc.Close(); cerr != want {
						t.Errorf("%v, room %d: Close after a failure gave %v", e, room, cerr)
					}
				}
			}
		}
	}
}

// Close writes the last line end and reports the writer's error; after it,
// Write fails and Close does nothing.
func TestEncoderClose(t *testing.T) {
	for _, e := range lineEnds {
		for _, n := range []int{0, 16, 17, 300} {
			var out bytes.Buffer
			enc := e.NewEncoder(&out)
			if _, err := enc.Write(caseBytes(n)); err != nil {
				t.Fatal(err)
			}
			if err := enc.Close(); err != nil || out.String() != reference(caseBytes(n), e, false) {
				t.Errorf("%v, %d bytes: Close gave %v and %q", e, n, err, out.String())
			}
			if err := enc.Close(); err != nil || out.Len() != len(reference(caseBytes(n), e, false)) {
				t.Errorf("%v: a second Close gave %v or wrote", e, err)
			}
			if k, err := enc.Write([]byte{1}); k != 0 || err == nil {
				t.Errorf("%v: Write after Close gave %d, %v", e, k, err)
			}
		}
		// The line end goes to a writer that fails on it: Close says so.
		w := &failing{room: 10, err: io.ErrClosedPipe}
		enc := e.NewEncoder(w)
		if _, err := enc.Write([]byte{1}); err != nil {
			t.Fatal(err)
		}
		if err := enc.Close(); err != io.ErrClosedPipe {
			t.Errorf("%v: Close gave %v, want the writer's error", e, err)
		}
	}
}

// An impossible count from the writer is an error, not a count.
type lying struct{}

func (lying) Write(p []byte) (int, error) { return len(p) + 1, nil }

func TestEncoderWriterLies(t *testing.T) {
	for _, n := range []int{3, 3000} {
		if k, err := NewEncoder(lying{}).Write(caseBytes(n)); k != 0 || err == nil {
			t.Errorf("%d bytes: Write gave %d, %v", n, k, err)
		}
	}
}

// The program's own listing, when the tests are told where it is
// (NIBHEX_PROGRAM; scripts/go.sh sets it): the shared cases and random
// inputs. The program lists with LF, and CRLF is LF with CR before each LF.
func TestAgainstProgram(t *testing.T) {
	program := os.Getenv("NIBHEX_PROGRAM")
	if program == "" {
		t.Skip("NIBHEX_PROGRAM is not set")
	}
	inputs := cases()
	rng := rand.New(rand.NewSource(1))
	for i := range 40 {
		b := make([]byte, rng.Intn(1<<uint(rng.Intn(18)+1)))
		rng.Read(b)
		inputs["random input "+strconv.Itoa(i)] = b
	}
	for name, src := range inputs {
		cmd := exec.Command(program)
		cmd.Stdin = bytes.NewReader(src)
		lf, err := cmd.Output()
		if err != nil {
			t.Fatalf("%s: %s: %v", name, program, err)
		}
		crlf := strings.ReplaceAll(string(lf), "\n", "\r\n")
		if EncodeToString(src) != string(lf) || CRLF.EncodeToString(src) != crlf {
			t.Errorf("%s: the listing is not the program's", name)
		}
		var out bytes.Buffer
		enc := CRLF.NewEncoder(&out)
		half := len(src) / 2
		enc.Write(src[:half])
		enc.Write(src[half:])
		if enc.Close(); out.String() != crlf {
			t.Errorf("%s: the CRLF encoder's listing is not the program's", name)
		}
	}
}

// Many encoders at once, each in its own goroutine, with the package
// functions beside them: go test -race watches them.
func TestConcurrent(t *testing.T) {
	var wg sync.WaitGroup
	for g := range 8 {
		wg.Add(1)
		go func() {
			defer wg.Done()
			e := lineEnds[g%2]
			src := caseBytes(20000 + g)
			var out bytes.Buffer
			enc := e.NewEncoder(&out)
			for rest := src; len(rest) != 0; {
				n := min(len(rest), 1+(len(rest)*7)%1500)
				enc.Write(rest[:n])
				rest = rest[n:]
			}
			enc.Close()
			if out.String() != reference(src, e, false) || e.EncodeToString(src) != out.String() {
				t.Errorf("goroutine %d: a different listing", g)
			}
		}()
	}
	wg.Wait()
}
