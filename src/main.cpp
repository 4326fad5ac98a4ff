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

#include "listing_encoder.hpp"
#include "platform.hpp"

namespace {

constexpr std::size_t kBlockSize = std::size_t{128} * 1024;

// Fixed buffers: memory use is the same whatever the input's length.
unsigned char input[kBlockSize];
char output[nibhex::listing_max_output(kBlockSize)];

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
    using namespace nibhex;
    platform::start();
    if (argc > 1) {
        static const char ignored[] = "nibhex: arguments are ignored: the input is read from standard input\n";
        platform::write_diagnostic(ignored, sizeof ignored - 1);
    }

    ListingEncoder enc{};
    listing_init(enc);
    int read_error = 0;
    for (;;) {
        const platform::ReadResult got = platform::read_input(input, kBlockSize);
        if (got.error != 0) {
            read_error = got.error;
            break;
        }
        if (got.count == 0) break;
        const std::size_t n = listing_put_block(enc, input, got.count, output);
        if (const int error = platform::write_output(output, n); error != 0) {
            report("write error", error);
            return 1;
        }
    }

    // After a read error too: what was read is listed, and its line closed.
    const std::size_t n = listing_finish(enc, output);
    const int write_error = platform::write_output(output, n);
    if (write_error != 0) report("write error", write_error);
    if (read_error != 0) report("read error", read_error);
    return write_error != 0 || read_error != 0 ? 1 : 0;
}
