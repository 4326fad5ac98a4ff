/* A program as MSVC builds it, linked by lld-link (which reads what MSVC's
 * link.exe reads) against nibhex.lib alone: no C runtime, so that it needs
 * no MSVC library. Its entry returns 42 when nibhex.dll lists "Hi\n" right. */
#include <nibhex.h>

int start(void) {
    char out[64];
    size_t written = 0;
    static const char expected[] = "\tNIBHEX\t8496A0\n";
    size_t i;
    if (nibhex_encode("Hi\n", 3, NIBHEX_LF, out, sizeof out, &written) != NIBHEX_OK) return 1;
    if (written != sizeof expected - 1) return 2;
    for (i = 0; i < written; ++i) {
        if (out[i] != expected[i]) return 3;
    }
    return 42;
}
