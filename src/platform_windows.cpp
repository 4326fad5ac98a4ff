// Standard streams on Windows: the C runtime's _read and _write on descriptors
// 0 and 1. Input is switched to binary so that every byte is listed (text mode
// would fold CR LF and stop at Ctrl-Z); output stays in text mode, so each
// newline reaches the file as CR LF, as Windows text tools expect.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>

#include "platform.hpp"

namespace nibhex::platform {

namespace {

// _read and _write take and return int counts.
constexpr std::size_t kMaxChunk = INT_MAX;

unsigned chunk(std::size_t n) { return static_cast<unsigned>(n < kMaxChunk ? n : kMaxChunk); }

}  // namespace

void start() { (void)_setmode(0, _O_BINARY); }

ReadResult read_input(unsigned char* buf, std::size_t n) {
    for (;;) {
        const int got = _read(0, buf, chunk(n));
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR) continue;
        return {0, errno};
    }
}

int write_output(const char* buf, std::size_t n) {
    while (n > 0) {
        // In text mode the count excludes the carriage returns added.
        const int put = _write(1, buf, chunk(n));
        if (put > 0) {
            buf += put;
            n -= static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        return put < 0 ? errno : ENOSPC;
    }
    return 0;
}

void write_diagnostic(const char* text, std::size_t n) { (void)_write(2, text, chunk(n)); }

}  // namespace nibhex::platform
