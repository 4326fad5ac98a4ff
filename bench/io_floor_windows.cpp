// The floor for the Windows exe's time: the same reads (the C runtime's _read
// on binary standard input, 128 KiB at a time) and the same writes (WriteFile,
// one call a block, of a listing's size with CR LF), with no encoding, no
// stack protector and no C++ runtime to start. bench/windows.sh builds and
// times it beside nibhex.exe.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr unsigned kBlock = 128 * 1024;
constexpr unsigned kLineBytes = 16, kLineChars = 8 + 2 * kLineBytes + 2;
unsigned char input[kBlock];
char output[kBlock / kLineBytes * kLineChars];

}  // namespace

int main() {
    (void)_setmode(0, _O_BINARY);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    int got = 0;
    while ((got = _read(0, input, kBlock)) > 0) {
        const auto bytes = static_cast<unsigned>(got);
        DWORD n = (bytes + kLineBytes - 1) / kLineBytes * 10 + 2 * bytes;  // prefix and CR LF a line, two digits a byte
        const char* p = output;
        while (n > 0) {
            DWORD put = 0;
            if (WriteFile(out, p, n, &put, nullptr) == 0 || put == 0) return 1;
            p += put;
            n -= put;
        }
    }
    return got < 0 ? 1 : 0;
}
