#include <nibhex.h>
#include <stdio.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(void) {
    const char bytes[] = "Hi\n";
    char listing[64];
    size_t written;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); /* the listing is bytes: no CR before each LF */
#endif
    if (nibhex_encode(bytes, 3, NIBHEX_LF, listing, sizeof listing, &written) != NIBHEX_OK) return 1;
    fwrite(listing, 1, written, stdout); /* prints: \tNIBHEX\t8496A0\n */
    return fflush(stdout) != 0 || ferror(stdout) ? 1 : 0; /* 1 if it could not be written */
}
