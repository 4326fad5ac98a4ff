// nibhex: reads standard input to its end and writes its NIBHEX listing to
// standard output. Takes no arguments; any given are ignored, and said to be
// once on standard error, so that `nibhex file` does not pass unnoticed.
//
// Each read takes whatever input is ready and its whole listing is written
// before the next read, so output keeps step with input even through pipes.
// A failed read or write ends the run with a one-line message and status 1.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "nibhex.h"
#include "platform.hpp"

namespace {

#if defined(_WIN32)
// Windows text files end their lines so; the program writes them itself, so
// that standard output needs no translation.
constexpr nibhex_line_end kLineEnd = NIBHEX_CRLF;
#else
constexpr nibhex_line_end kLineEnd = NIBHEX_LF;
#endif

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;
// Room for a block's listing from any column and the last line end.
constexpr std::size_t kOutputRoom = NIBHEX_ROOM(kBlockSize);

// Fixed buffers: memory use is the same whatever the input's length.
unsigned char input[kBlockSize];
char output[kOutputRoom];

// Prints "nibhex: <what>: <reason>" as one line on standard error.
void report(const char* what, int error) {
    char line[256];
    const int len = std::snprintf(line, sizeof line, "nibhex: %s: %s\n", what, std::strerror(error));
    if (len <= 0) return;
    auto n = static_cast<std::size_t>(len);
    if (n >= sizeof line) {  // cut short: keep it one line
        n = sizeof line - 1;
        line[n - 1] = '\n';
    }
    nibhex::platform::write_diagnostic(line, n);
}

}  // namespace

int main(int argc, char** /*argv*/) {
    namespace platform = nibhex::platform;
    platform::start();
    if (argc > 1) {
        static const char ignored[] = "nibhex: arguments are ignored: the input is read from standard input\n";
        platform::write_diagnostic(ignored, sizeof ignored - 1);
    }

    nibhex_encoder encoder;
    nibhex_encoder_init(&encoder, kLineEnd);
    int read_error = 0;
    for (;;) {
        const platform::ReadResult got = platform::read_input(input, kBlockSize);
        if (got.error != 0) {
            read_error = got.error;
            break;
        }
        if (got.count == 0) break;
        // The room takes the whole block, so this lists all of it.
        std::size_t read = 0;
        std::size_t n = 0;
        nibhex_encoder_encode(&encoder, input, got.count, &read, output, sizeof output, &n);
        if (const int error = platform::write_output(output, n); error != 0) {
            report("write error", error);
            return 1;
        }
    }

    // After a read error too: what was read is listed, and its line closed.
    std::size_t n = 0;
    nibhex_encoder_finish(&encoder, output, sizeof output, &n);
    const int write_error = platform::write_output(output, n);
    if (write_error != 0) report("write error", write_error);
    if (read_error != 0) report("read error", read_error);
    return write_error != 0 || read_error != 0 ? 1 : 0;
}
