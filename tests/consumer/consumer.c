/* A C99 program on the library, as a user writes one: the whole listing at
 * once, then the same input through an encoder in pieces, into a room so
 * small that it fills. Built with -std=c99 -pedantic -Werror; prints the
 * listing and exits 0 when both agree with the known text. */
#include <nibhex.h>
#include <stdio.h>
#include <string.h>

static const char input[] = "Hello, NIBHEX! 0123456789";
static const char expected[] = "\tNIBHEX\t8456C6C6F6C202E49424845485120203\r\n"
                               "\tNIBHEX\t132333435363738393\r\n";

int main(void) {
    char whole[128];
    char listing[128];
    char room[NIBHEX_MIN_ROOM];
    size_t length = 0, written = 0, at = 0, used = 0;
    const size_t n = sizeof input - 1;
    nibhex_encoder encoder;
    int status;

    if (nibhex_length(n, NIBHEX_CRLF, &length) != NIBHEX_OK || length != sizeof expected - 1) return 1;
    if (nibhex_encode(input, n, NIBHEX_CRLF, whole, sizeof whole, &written) != NIBHEX_OK) return 2;
    if (written != length || memcmp(whole, expected, length) != 0) return 3;

    if (nibhex_encoder_init(&encoder, NIBHEX_CRLF) != NIBHEX_OK) return 4;
    do {
        size_t read = 0;
        status = nibhex_encoder_encode(&encoder, input + at, n - at, &read, room, sizeof room, &written);
        if (status < 0) return 5;
        memcpy(listing + used, room, written);
        used += written;
        at += read;
    } while (status == NIBHEX_FULL);
    if (nibhex_encoder_finish(&encoder, room, sizeof room, &written) != NIBHEX_OK) return 6;
    memcpy(listing + used, room, written);
    used += written;
    if (used != length || memcmp(listing, expected, length) != 0) return 7;

    if (strncmp(nibhex_version(), NIBHEX_VERSION_STRING, strlen(NIBHEX_VERSION_STRING) + 1) != 0) return 8;
    fwrite(listing, 1, used, stdout);
    return 0;
}
