// Standard streams on Windows. Input goes through the C runtime's _read on
// descriptor 0, switched to binary when it is a file or a pipe so that every
// byte is listed (text mode would fold CR LF and stop at Ctrl-Z). Typed input
// stays in text mode, where Ctrl-Z is how the user ends it. Output goes to the
// system's WriteFile, a whole block a call (a console takes at most 32 KiB):
// the encoder already ends each line with CR LF, so nothing is translated.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h: RtlGenRandom (ADVAPI32's SystemFunction036).
#include <ntsecapi.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform.hpp"

namespace nibhex::platform {

namespace {

// _read and _write take and return int counts; WriteFile a DWORD.
constexpr std::size_t kMaxChunk = INT_MAX;
// A piece of 0 characters would be written, and retried, for ever.
static_assert(kMaxChunk > 0 && kMaxConsolePiece > 0);

bool to_console = false;  // output goes to a console, which takes kMaxConsolePiece at most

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
    to_console = _isatty(1) != 0;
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
    Pieces pieces{buf, n, to_console ? kMaxConsolePiece : kMaxChunk};
    while (pieces.left > 0) {
        DWORD put = 0;
        if (WriteFile(out, pieces.next, static_cast<DWORD>(piece_size(pieces)), &put, nullptr) == 0) {
            return write_errno(GetLastError());
        }
        if (put == 0) {
            // A pipe left non-blocking (PIPE_NOWAIT) by whoever shares it
            // takes nothing while full, and has no way to wait until it is
            // not: give the reader a moment rather than spin or give up.
            Sleep(1);
            continue;
        }
        piece_taken(pieces, put);
    }
    return 0;
}

void write_diagnostic(const char* text, std::size_t n) { (void)_write(2, text, chunk(n, kMaxChunk)); }

}  // namespace nibhex::platform

// The stack protector's canary and its failure, defined here so that GCC's
// libssp is not linked: it seeds the canary through CryptAcquireContext,
// which loads the whole crypto provider and doubles the program's start-up.
// RtlGenRandom is the same generator without the provider (Windows XP on).
extern "C" {

void* __stack_chk_guard = nullptr;  // NOLINT(bugprone-reserved-identifier): the compiler's name

__attribute__((noreturn)) void __stack_chk_fail() {  // NOLINT(bugprone-reserved-identifier)
    // The stack is not to be trusted: say so and end, running no handlers.
    static const char message[] = "nibhex: stack smashing detected\r\n";
    DWORD put = 0;
    (void)WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &put, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
    __builtin_unreachable();
}

}  // extern "C"

namespace {

// First of the program's constructors, before any function that checks the
// canary is entered; itself unchecked, since the canary changes under it.
__attribute__((constructor(101), no_stack_protector)) void seed_stack_guard() {
    if (RtlGenRandom(&__stack_chk_guard, sizeof __stack_chk_guard) != FALSE && __stack_chk_guard != nullptr) return;
    // No generator: a value that differs from run to run, as the Windows
    // compiler's own cookie does, with a zero byte against string overruns.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    auto mixed = static_cast<std::uintptr_t>(now.QuadPart) ^ (std::uintptr_t{GetCurrentProcessId()} << 16U) ^
                 reinterpret_cast<std::uintptr_t>(&now);
    mixed &= ~std::uintptr_t{0xFF};
    __stack_chk_guard = reinterpret_cast<void*>(mixed | std::uintptr_t{0x100});
}

}  // namespace
