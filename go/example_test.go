package nibhex_test

import (
	"fmt"
	"os"

	"nibhex"
)

func Example() {
	fmt.Printf("%q\n", nibhex.EncodeToString([]byte("Hi\n")))
	fmt.Printf("%q\n", nibhex.CRLF.EncodeToString([]byte("Hi\n")))
	// Output:
	// "\tNIBHEX\t8496A0\n"
	// "\tNIBHEX\t8496A0\r\n"
}

func ExampleEncode() {
	src := []byte("Hello, NIBHEX listing!")
	dst := make([]byte, nibhex.EncodedLen(len(src)))
	n := nibhex.Encode(dst, src)
	os.Stdout.Write(dst[:n])
	// Output:
	// 	NIBHEX	8456C6C6F6C202E4942484548502C696
	// 	NIBHEX	374796E67612
}

func ExampleAppendEncode() {
	out := []byte("listing:\n")
	out = nibhex.AppendEncode(out, []byte{0x00, 0x7F, 0xFF})
	os.Stdout.Write(out)
	// Output:
	// listing:
	// 	NIBHEX	00F7FF
}

func ExampleNewEncoder() {
	enc := nibhex.NewEncoder(os.Stdout)
	fmt.Fprint(enc, "sixteen bytes...")
	fmt.Fprint(enc, "and then some")
	if err := enc.Close(); err != nil { // the last line end, and the writer's error
		fmt.Println(err)
	}
	// Output:
	// 	NIBHEX	379687475656E6022697475637E2E2E2
	// 	NIBHEX	16E64602478656E60237F6D656
}

func ExampleLineEnd_EncodedLen() {
	fmt.Println(nibhex.EncodedLen(17), nibhex.CRLF.EncodedLen(17))
	// Output: 52 54
}
