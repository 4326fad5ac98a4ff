// Standard streams on POSIX systems: the read and write calls on descriptors 0
// and 1. SIGPIPE keeps whatever disposition the process was started with.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform.hpp"

#if defined(__wasi__)
#include <wasi/api.h>
#endif

namespace nibhex::platform {

namespace {

// The errno value that a failed read of standard input reports. A WASI
// runtime refuses to read a directory with EBADF (it gives the program no
// right to), where other systems say EISDIR: say that, as they do.
int read_error(int error) {
#if defined(__wasi__)
    __wasi_fdstat_t stat{};
    if (error == EBADF && __wasi_fd_fdstat_get(STDIN_FILENO, &stat) == 0 &&
        stat.fs_filetype == __WASI_FILETYPE_DIRECTORY) {
        return EISDIR;
    }
#endif
    return error;
}

// A descriptor left non-blocking by whoever shares it must not turn a
// momentary lull into an error: wait until it is ready instead.
void wait_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

void start() {
#if defined(F_SETPIPE_SZ)
    // A larger pipe buffer means fewer wake-ups of the reader per block.
    // The kernel may refuse (a limit for unprivileged users): keep the default then.
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
    }
#endif
}

ReadResult read_input(unsigned char* buf, std::size_t n) {
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buf, n);
        if (got >= 0) return {static_cast<std::size_t>(got), 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(STDIN_FILENO, POLLIN);
            continue;
        }
        return {0, read_error(errno)};
    }
}

int write_output(const char* buf, std::size_t n) {
    while (n > 0) {
        const ssize_t put = write(STDOUT_FILENO, buf, n);
        if (put >= 0) {
            buf += put;
            n -= static_cast<std::size_t>(put);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_ready(STDOUT_FILENO, POLLOUT);
            continue;
        }
#if defined(__wasi__)
        // WASI has no signals. A reader that went away ends the program here
        // as SIGPIPE ends it elsewhere: at once, without a word, and with the
        // status a shell reports for that signal, so that `nibhex | head`
        // prints no noise.
        if (errno == EPIPE) _Exit(128 + 13);
#endif
        return errno;
    }
    return 0;
}

void write_diagnostic(const char* text, std::size_t n) {
    // Nothing more can be done if standard error fails too.
    (void)!write(STDERR_FILENO, text, n);
}

}  // namespace nibhex::platform
