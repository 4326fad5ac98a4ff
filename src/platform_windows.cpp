// Standard streams on Windows: the C runtime's _read and _write on descriptors
// 0 and 1. Input from a file or a pipe is switched to binary so that every
// byte is listed (text mode would fold CR LF and stop at Ctrl-Z). Typed input
// stays in text mode, where Ctrl-Z is how the user ends it. Output is binary
// too: the encoder already ends each line with CR LF, and text mode would
// hand the system each block in pieces of a kilobyte or so.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform.hpp"

namespace nibhex::platform {

namespace {

// _read and _write take and return int counts.
constexpr std::size_t kMaxChunk = INT_MAX;
// Older consoles fail larger writes for want of memory.
constexpr std::size_t kMaxConsoleChunk = std::size_t{32} * 1024;

std::size_t output_chunk = kMaxChunk;

unsigned chunk(std::size_t n, std::size_t most) { return static_cast<unsigned>(n < most ? n : most); }

}  // namespace

void start() {
    if (_isatty(0) == 0) (void)_setmode(0, _O_BINARY);
    (void)_setmode(1, _O_BINARY);
    if (_isatty(1) != 0) output_chunk = kMaxConsoleChunk;
}

ReadResult read_input(unsigned char* buf, std::size_t n) {
    for (;;) {
        const int got = _read(0, buf, chunk(n, kMaxChunk));
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR) continue;
        return {0, errno};
    }
}

int write_output(const char* buf, std::size_t n) {
    while (n > 0) {
        const int put = _write(1, buf, chunk(n, output_chunk));
        if (put > 0) {
            buf += put;
            n -= static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) return ENOSPC;
        // The runtime calls a pipe without a reader an invalid argument.
        if (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE) return EPIPE;
        return errno;
    }
    return 0;
}

void write_diagnostic(const char* text, std::size_t n) { (void)_write(2, text, chunk(n, kMaxChunk)); }

}  // namespace nibhex::platform
