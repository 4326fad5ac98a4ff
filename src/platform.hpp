// The program's only contact with the operating system: the standard streams
// and standard error. One implementation per platform.
#pragma once

#include <cstddef>

namespace nibhex::platform {

// Prepares the standard streams for the run, once, before any I/O.
void start();

struct ReadResult {
    std::size_t count;  // bytes read; 0 with error 0 means the input has ended
    int error;          // errno value of a failed read, else 0
};

// Reads whatever standard input has ready, at most n bytes, waiting only
// until at least one byte or the end arrives. Interrupted calls are retried.
ReadResult read_input(unsigned char* buf, std::size_t n);

// Writes all n bytes to standard output, finishing partial writes and retrying
// interrupted calls. Returns 0, or the errno value of the failed write.
int write_output(const char* buf, std::size_t n);

// Writes n characters to standard error in one call, ignoring failure.
void write_diagnostic(const char* text, std::size_t n);

}  // namespace nibhex::platform
