// The listing encoder behind nibhex.h. Partial lines are listed byte by byte
// here, whole lines by the fastest line kernel that the CPU supports; the
// encoder's only state is the column count in the caller's nibhex_encoder.
#include "encoder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nibhex {

namespace {

bool valid_line_end(unsigned end) { return end == NIBHEX_LF || end == NIBHEX_CRLF; }

// The listing's length for n bytes, or false where it exceeds SIZE_MAX.
bool listing_length(std::size_t n, LineEnd end, std::size_t& length) {
    const std::size_t lines = n / kLineBytes + (n % kLineBytes != 0 ? 1 : 0);
    const std::size_t per_line = kLinePrefixSize + line_end_size(end);
    if (n > SIZE_MAX / 2 || lines > SIZE_MAX / per_line) return false;
    const std::size_t digits = 2 * n;
    const std::size_t framing = lines * per_line;
    if (digits > SIZE_MAX - framing) return false;
    length = digits + framing;
    return true;
}

// The characters that n more bytes bring from this column, and with finish
// the line end that then closes a partial last line; false past SIZE_MAX.
// n is split as 16q + r, so that nothing overflows before it is checked.
bool length_from(unsigned column, std::size_t n, LineEnd end, bool finish, std::size_t& length) {
    const std::size_t q = n / kLineBytes;
    const std::size_t last = column + n % kLineBytes;  // where the input ends, past the q whole lines; < 32
    const std::size_t opened = q + (last + kLineBytes - 1) / kLineBytes - (column != 0 ? 1 : 0);
    const std::size_t closed = q + last / kLineBytes + (finish && last % kLineBytes != 0 ? 1 : 0);
    const std::size_t e = line_end_size(end);
    if (n > SIZE_MAX / 2 || opened > SIZE_MAX / kLinePrefixSize || closed > SIZE_MAX / e) return false;
    const std::size_t digits = 2 * n;
    const std::size_t prefixes = opened * kLinePrefixSize;
    const std::size_t ends = closed * e;
    if (prefixes > SIZE_MAX - digits || ends > SIZE_MAX - digits - prefixes) return false;
    length = digits + prefixes + ends;
    return true;
}

// The characters that the next byte brings at this column: the line prefix
// if it opens a line, its two digits, and the line end if it closes one.
std::size_t byte_room(unsigned column, LineEnd end) {
    return (column == 0 ? kLinePrefixSize : 0) + 2 + (column == kLineBytes - 1 ? line_end_size(end) : 0);
}

// Writes what one byte brings (byte_room characters) and moves the column on.
std::size_t put_byte(unsigned& column, LineEnd end, unsigned char byte, char* out) {
    char* o = out;
    if (column == 0) {
        std::memcpy(o, kLinePrefix, kLinePrefixSize);
        o += kLinePrefixSize;
    }
    o[0] = nibble_digit(byte & 0x0FU);
    o[1] = nibble_digit(static_cast<unsigned>(byte) >> 4);
    o += 2;
    column = (column + 1) % kLineBytes;
    if (column == 0) o += put_line_end(end, o);
    return static_cast<std::size_t>(o - out);
}

}  // namespace

int encoder_encode_with(LineKernel kernel, nibhex_encoder* encoder, const void* in, std::size_t n,
                        std::size_t* read, char* out, std::size_t room, std::size_t* written) {
    if (read != nullptr) *read = 0;
    if (written != nullptr) *written = 0;
    if (encoder == nullptr || read == nullptr || written == nullptr || !valid_line_end(encoder->line_end) ||
        encoder->column >= kLineBytes) {
        return NIBHEX_ERROR_ARGUMENT;
    }
    if (n == 0) return NIBHEX_OK;
    if (in == nullptr || (out == nullptr && room != 0)) return NIBHEX_ERROR_ARGUMENT;

    const auto* bytes = static_cast<const unsigned char*>(in);
    const auto end = static_cast<LineEnd>(encoder->line_end);
    unsigned column = encoder->column;
    std::size_t i = 0;
    std::size_t o = 0;
    // Close the open line byte by byte, so that the kernel sees whole lines only.
    while (column != 0 && i < n && byte_room(column, end) <= room - o) o += put_byte(column, end, bytes[i++], out + o);
    if (column == 0) {
        const std::size_t lines = std::min((n - i) / kLineBytes, (room - o) / line_chars(end));
        if (lines != 0) {
            kernel(bytes + i, lines, out + o, end);  // starts and ends at column 0
            i += lines * kLineBytes;
            o += lines * line_chars(end);
        }
    }
    while (i < n && byte_room(column, end) <= room - o) o += put_byte(column, end, bytes[i++], out + o);

    if (i == 0) return NIBHEX_ERROR_ROOM;  // not even one byte fits: say so, or a caller's loop never ends
    encoder->column = column;
    *read = i;
    *written = o;
    return i == n ? NIBHEX_OK : NIBHEX_FULL;
}

}  // namespace nibhex

using nibhex::best_kernel;
using nibhex::LineEnd;

extern "C" {

NIBHEX_API const char* nibhex_version(void) { return NIBHEX_VERSION_STRING; }

NIBHEX_API const char* nibhex_kernel(void) { return best_kernel().name; }

NIBHEX_API const char* nibhex_status_text(int status) {
    switch (status) {
        case NIBHEX_OK:
            return "done";
        case NIBHEX_FULL:
            return "the room is full: some input is left";
        case NIBHEX_ERROR_ROOM:
            return "the room is too small";
        case NIBHEX_ERROR_LENGTH:
            return "the listing would be too long for size_t";
        case NIBHEX_ERROR_ARGUMENT:
            return "a null pointer where one is needed (the encoder, read, written or length always; in and out "
                   "for bytes to list), or a line end that is neither LF nor CR LF (for an encoder: one that "
                   "nibhex_encoder_init has not set up)";
        default:
            return "not a status of nibhex";
    }
}

NIBHEX_API int nibhex_length(size_t n, nibhex_line_end end, size_t* length) {
    if (length != nullptr) *length = 0;
    if (length == nullptr || !nibhex::valid_line_end(end)) return NIBHEX_ERROR_ARGUMENT;
    return nibhex::listing_length(n, static_cast<LineEnd>(end), *length) ? NIBHEX_OK : NIBHEX_ERROR_LENGTH;
}

NIBHEX_API int nibhex_encode(const void* in, size_t n, nibhex_line_end end, char* out, size_t room,
                             size_t* written) {
    if (written != nullptr) *written = 0;
    if (written == nullptr || !nibhex::valid_line_end(end)) return NIBHEX_ERROR_ARGUMENT;
    std::size_t length = 0;
    if (!nibhex::listing_length(n, static_cast<LineEnd>(end), length)) return NIBHEX_ERROR_LENGTH;
    if (room < length) return NIBHEX_ERROR_ROOM;
    if (n == 0) return NIBHEX_OK;
    nibhex_encoder encoder{0, static_cast<unsigned>(end)};
    std::size_t read = 0;
    std::size_t listed = 0;
    const int status = nibhex::encoder_encode_with(best_kernel().encode, &encoder, in, n, &read, out, room, &listed);
    if (status != NIBHEX_OK) return status;  // a null pointer
    if (encoder.column != 0) listed += nibhex::put_line_end(static_cast<LineEnd>(end), out + listed);
    *written = listed;
    return NIBHEX_OK;
}

NIBHEX_API int nibhex_encoder_init(nibhex_encoder* encoder, nibhex_line_end end) {
    if (encoder == nullptr || !nibhex::valid_line_end(end)) return NIBHEX_ERROR_ARGUMENT;
    encoder->column = 0;
    encoder->line_end = static_cast<unsigned>(end);
    return NIBHEX_OK;
}

NIBHEX_API int nibhex_encoder_encode(nibhex_encoder* encoder, const void* in, size_t n, size_t* read, char* out,
                                     size_t room, size_t* written) {
    return nibhex::encoder_encode_with(best_kernel().encode, encoder, in, n, read, out, room, written);
}

NIBHEX_API int nibhex_encoder_length(const nibhex_encoder* encoder, size_t n, int finish, size_t* length) {
    if (length != nullptr) *length = 0;
    if (encoder == nullptr || length == nullptr || !nibhex::valid_line_end(encoder->line_end) ||
        encoder->column >= nibhex::kLineBytes) {
        return NIBHEX_ERROR_ARGUMENT;
    }
    return nibhex::length_from(encoder->column, n, static_cast<LineEnd>(encoder->line_end), finish != 0, *length)
               ? NIBHEX_OK
               : NIBHEX_ERROR_LENGTH;
}

NIBHEX_API int nibhex_encoder_finish(nibhex_encoder* encoder, char* out, size_t room, size_t* written) {
    if (written != nullptr) *written = 0;
    if (encoder == nullptr || written == nullptr || !nibhex::valid_line_end(encoder->line_end) ||
        encoder->column >= nibhex::kLineBytes) {
        return NIBHEX_ERROR_ARGUMENT;
    }
    if (encoder->column == 0) return NIBHEX_OK;
    if (room < encoder->line_end) return NIBHEX_ERROR_ROOM;
    if (out == nullptr) return NIBHEX_ERROR_ARGUMENT;
    encoder->column = 0;
    *written = nibhex::put_line_end(static_cast<LineEnd>(encoder->line_end), out);
    return NIBHEX_OK;
}

}  // extern "C"
