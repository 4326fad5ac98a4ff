#include <nibhex.h>
#include <stdio.h>

/* Writes the listing of "Hello, NIBHEX!\n" to standard output. */
int hello(void) {
    static const char bytes[] = "Hello, NIBHEX!\n";
    char listing[128];
    size_t written = 0;
    if (nibhex_encode(bytes, sizeof bytes - 1, NIBHEX_LF, listing, sizeof listing, &written) != NIBHEX_OK) return 1;
    return fwrite(listing, 1, written, stdout) == written ? 0 : 1;
}
