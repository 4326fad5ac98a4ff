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

// A block of output on its way to the system in pieces of at most `most`
// characters, one call each (Windows consoles take at most kMaxConsolePiece).
struct Pieces {
    const char* next;  // the first character not yet taken
    std::size_t left;  // characters not yet taken
    std::size_t most;  // the longest piece, at least 1
};

// Older Windows consoles fail longer writes for want of memory.
inline constexpr std::size_t kMaxConsolePiece = std::size_t{32} * 1024;

// The length of the next piece: all that is left, up to `most`.
constexpr std::size_t piece_size(const Pieces& p) { return p.left < p.most ? p.left : p.most; }

// Moves past the `taken` characters (at most piece_size) that one call wrote;
// a partial write leaves the rest of its piece for the next call.
constexpr void piece_taken(Pieces& p, std::size_t taken) {
    p.next += taken;
    p.left -= taken;
}

// Writes n characters to standard error in one call, ignoring failure.
void write_diagnostic(const char* text, std::size_t n);

}  // namespace nibhex::platform
