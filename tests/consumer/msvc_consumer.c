/* A program as MSVC builds it, linked by lld-link (which reads what MSVC's
 * link.exe reads) against nibhex.lib alone: no C runtime, so that it needs
 * no MSVC library. It calls every function of the header, so that one that
 * nibhex.lib lacks fails the link, and its entry returns 42 when nibhex.dll
 * lists "Hi\n" right both ways and answers the rest. */
#include <nibhex.h>

static int same(const char *a, const char *b, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) {
        if (a[i] != b[i]) return 0;
    }
    return 1;
}

int start(void) {
    char out[64];
    size_t written = 0;
    size_t read = 0;
    size_t finished = 0;
    size_t length = 0;
    nibhex_encoder encoder;
    const char *text;
    static const char expected[] = "\tNIBHEX\t8496A0\n";
    if (nibhex_encode("Hi\n", 3, NIBHEX_LF, out, sizeof out, &written) != NIBHEX_OK) return 1;
    if (written != sizeof expected - 1 || !same(out, expected, written)) return 2;
    if (nibhex_encoder_init(&encoder, NIBHEX_LF) != NIBHEX_OK) return 3;
    if (nibhex_encoder_encode(&encoder, "Hi\n", 3, &read, out, sizeof out, &written) != NIBHEX_OK) return 4;
    if (nibhex_encoder_finish(&encoder, out + written, sizeof out - written, &finished) != NIBHEX_OK) return 5;
    if (read != 3 || written + finished != sizeof expected - 1 || !same(out, expected, written + finished)) return 6;
    if (nibhex_length(3, NIBHEX_LF, &length) != NIBHEX_OK || length != sizeof expected - 1) return 7;
    text = nibhex_version();
    if (text == 0 || !same(text, NIBHEX_VERSION_STRING, sizeof NIBHEX_VERSION_STRING)) return 8;
    text = nibhex_kernel();
    if (text == 0 || text[0] == '\0') return 9;
    text = nibhex_status_text(NIBHEX_OK);
    if (text == 0 || text[0] == '\0') return 10;
    return 42;
}
