// Standard streams on Windows. Input goes through the C runtime's _read on
// descriptor 0, switched to binary when it is a file or a pipe so that every
// byte is listed (text mode would fold CR LF and stop at Ctrl-Z). Typed input
// stays in text mode, where Ctrl-Z is how the user ends it. Output goes to the
// system's WriteFile, a whole block a call (a console takes at most 32 KiB):
// the encoder already ends each line with CR LF, so nothing is translated.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform.hpp"

namespace nibhex::platform {

namespace {

// _read and _write take and return int counts; WriteFile a DWORD.
constexpr std::size_t kMaxChunk = INT_MAX;

std::size_t output_chunk = kMaxChunk;

unsigned chunk(std::size_t n, std::size_t most) { return static_cast<unsigned>(n < most ? n : most); }

// The errno value, for its message, of the system's error code for a failed
// write. A pipe whose reader has gone is reported in several ways (Wine says
// "not connected"); each is a broken pipe to the user.
int write_errno(DWORD code) {
    switch (code) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_ACCESS_DENIED: return EACCES;
        default: return EIO;
    }
}

}  // namespace

void start() {
    if (_isatty(0) == 0) (void)_setmode(0, _O_BINARY);
    if (_isatty(1) != 0) output_chunk = kMaxConsolePiece;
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
    // The system's own call, not the runtime's _write: that one splits large
    // writes itself and, when a later part fails, loses the system's error.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    Pieces pieces{buf, n, output_chunk};
    while (pieces.left > 0) {
        DWORD put = 0;
        if (WriteFile(out, pieces.next, static_cast<DWORD>(piece_size(pieces)), &put, nullptr) == 0) {
            return write_errno(GetLastError());
        }
        if (put == 0) return ENOSPC;
        piece_taken(pieces, put);
    }
    return 0;
}

void write_diagnostic(const char* text, std::size_t n) { (void)_write(2, text, chunk(n, kMaxChunk)); }

}  // namespace nibhex::platform
