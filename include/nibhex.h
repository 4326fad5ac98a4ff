/*
 * nibhex.h: NIBHEX listings from C and C++.
 *
 * A NIBHEX listing spells every byte as two upper-case hex digits, low nibble
 * first, sixteen bytes to a line, each line led by tab, "NIBHEX", tab and
 * closed by a line end (LF, or CR LF). An empty input gives an empty listing.
 * The bytes 48 69 0A list as "\tNIBHEX\t8496A0\n".
 *
 * Two ways in, over the same encoder:
 *   - nibhex_encode() lists a whole buffer into room of nibhex_length() chars;
 *   - a nibhex_encoder, a small state that the caller owns (on the stack,
 *     say), lists a stream chunk by chunk: nibhex_encoder_init(), then
 *     nibhex_encoder_encode() as often as there is input, then
 *     nibhex_encoder_finish().
 * No function allocates, keeps a pointer it was given, or fails for any byte
 * value. Each returns a status: NIBHEX_OK (0), NIBHEX_FULL (> 0: some input
 * is left because the room is full), or an error (< 0). Many threads may
 * encode at once, each with its own encoder.
 *
 * Usable as it stands from C99 and C++; C++17 and later also get the
 * nibhex:: face at the end (std::string, std::string_view, std::span),
 * where exceptions are on.
 * The manual page is nibhex(3).
 */
#ifndef NIBHEX_H
#define NIBHEX_H

#include <stddef.h>

/* The version of this header; nibhex_version() gives the library's. */
#define NIBHEX_VERSION_MAJOR 1
#define NIBHEX_VERSION_MINOR 7
#define NIBHEX_VERSION_PATCH 0
#define NIBHEX_VERSION_STRING "1.7.0"

#if defined(NIBHEX_BUILDING_DLL)
#define NIBHEX_API __declspec(dllexport)
#elif defined(NIBHEX_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define NIBHEX_API __attribute__((visibility("default")))
#else
#define NIBHEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What closes each line: a line feed, or a carriage return and a line feed
 * (as Windows text files have it). The value is the line end's length. */
typedef enum nibhex_line_end { NIBHEX_LF = 1, NIBHEX_CRLF = 2 } nibhex_line_end;

/* Statuses. */
enum {
    NIBHEX_OK = 0,              /* done: all of the input is listed */
    NIBHEX_FULL = 1,            /* the room is full: some input is left; make room and call again */
    NIBHEX_ERROR_ROOM = -1,     /* the room is too small (for nibhex_encode: for the whole listing) */
    NIBHEX_ERROR_LENGTH = -2,   /* the listing would be longer than SIZE_MAX characters */
    NIBHEX_ERROR_ARGUMENT = -3  /* a null pointer where one is needed, or a line end that is neither LF nor
                                   CRLF (an encoder that nibhex_encoder_init has not set up) */
};

/* An encoder with at least this much room always lists at least one byte,
 * and a finish always fits in it: the line prefix (8) and two digits. */
#define NIBHEX_MIN_ROOM 10

/* Room that always takes n bytes whole from any point of a line, with either
 * line end, and the finish after them: 2n + 10 ceil(n / 16) + 2 characters.
 * For buffers sized at compile time; n must be a constant for which that
 * does not overflow. nibhex_encoder_length() gives the exact length. */
#define NIBHEX_ROOM(n) (2 * (n) + 10 * (((n) + 15) / 16) + 2)

/* The library's version, as "1.4.0". */
NIBHEX_API const char *nibhex_version(void);

/* The name of the line kernel that this CPU runs, the fastest that it has:
 * "avx512vbmi", "avx512bw", "avx2blocks", "avx2", "sse2", "neon", "simd128" or
 * "scalar". */
NIBHEX_API const char *nibhex_kernel(void);

/* A short English text for a status, such as "the room is too small". */
NIBHEX_API const char *nibhex_status_text(int status);

/* Sets *length to the length of the listing of n bytes, in characters:
 * 2n + (8 + line end) * ceil(n / 16). NIBHEX_ERROR_LENGTH, with *length 0,
 * when that exceeds SIZE_MAX. It is also the most that an encoder writes for
 * n bytes from any point of a line, finish not counted. */
NIBHEX_API int nibhex_length(size_t n, nibhex_line_end end, size_t *length);

/* Lists the n bytes at in, the whole listing, last line end included, into
 * out, and sets *written to its length. When room is less than that, writes
 * nothing, sets *written to 0 and returns NIBHEX_ERROR_ROOM. No terminating
 * NUL is written. in and out must not overlap. */
NIBHEX_API int nibhex_encode(const void *in, size_t n, nibhex_line_end end, char *out, size_t room,
                             size_t *written);

/* The state of a listing in progress. The caller owns it and may copy it;
 * its fields are the encoder's, set only by these functions. */
typedef struct nibhex_encoder {
    unsigned int column;   /* bytes already on the current line, 0 to 15 */
    unsigned int line_end; /* a nibhex_line_end */
} nibhex_encoder;

/* Starts a listing whose lines end with `end`. */
NIBHEX_API int nibhex_encoder_init(nibhex_encoder *encoder, nibhex_line_end end);

/* Lists as many of the n bytes at in as fit, in whole bytes, into the room
 * characters at out; sets *read to the bytes listed and *written to the
 * characters written. Never writes past out + room.
 * Returns NIBHEX_OK when all n bytes are listed, NIBHEX_FULL when only
 * *read of them fit (write out the room and call again with the rest), and
 * NIBHEX_ERROR_ROOM, reading and writing nothing, when n > 0 and not even one
 * byte fits: at least NIBHEX_MIN_ROOM characters always take one.
 * Room for nibhex_length(n) characters always takes all n bytes.
 * in and out must not overlap. */
NIBHEX_API int nibhex_encoder_encode(nibhex_encoder *encoder, const void *in, size_t n, size_t *read, char *out,
                                     size_t room, size_t *written);

/* Closes a partial last line: writes its line end into out (at most 2
 * characters) and sets *written; at a line start writes nothing. The
 * encoder then stands at a line start, ready for a new listing.
 * NIBHEX_ERROR_ROOM, writing nothing, when the line end does not fit. */
NIBHEX_API int nibhex_encoder_finish(nibhex_encoder *encoder, char *out, size_t room, size_t *written);

/* Sets *length to the characters that listing n more bytes from the
 * encoder's state writes, which is the room with which one
 * nibhex_encoder_encode() takes them all; with finish nonzero, the line end
 * that nibhex_encoder_finish() then writes is counted too. The encoder is
 * not changed. NIBHEX_ERROR_LENGTH, with *length 0, when that exceeds
 * SIZE_MAX. */
NIBHEX_API int nibhex_encoder_length(const nibhex_encoder *encoder, size_t n, int finish, size_t *length);

#ifdef __cplusplus
} /* extern "C" */

/* It throws, so it needs exceptions, and C++17. */
#if (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)) && \
    (defined(__cpp_exceptions) || defined(_CPPUNWIND))
#define NIBHEX_CPP_FACE 1
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#if __cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#include <span>
#endif

/* The C++ face: listings as std::string; errors throw. Inline, over the C
 * functions, so that it builds with the caller's own standard (C++17 on).
 * Bytes are a std::string_view, or any contiguous container or view of
 * char, unsigned char, signed char or std::byte: std::string,
 * std::vector, std::array, std::span, a C array of unsigned char. (A char
 * array is taken as a string: "Hi" is two bytes, without its NUL.) */
namespace nibhex {

enum class line_end { lf = NIBHEX_LF, crlf = NIBHEX_CRLF };

/* Throws what a status other than NIBHEX_OK and NIBHEX_FULL means:
 * std::length_error for NIBHEX_ERROR_LENGTH, std::invalid_argument for the
 * others. */
inline void check(int status) {
    if (status >= 0) return;
    const std::string what = std::string("nibhex: ") + nibhex_status_text(status);
    if (status == NIBHEX_ERROR_LENGTH) throw std::length_error(what);
    throw std::invalid_argument(what);
}

namespace detail {
template <class T>
inline constexpr bool is_byte = std::is_same_v<T, char> || std::is_same_v<T, unsigned char> ||
                                std::is_same_v<T, signed char> || std::is_same_v<T, std::byte>;
template <class R, class = void>
struct is_byte_range : std::false_type {};
template <class R>
struct is_byte_range<R, std::void_t<decltype(std::data(std::declval<const R &>())),
                                    decltype(std::size(std::declval<const R &>()))>>
    : std::bool_constant<is_byte<std::remove_cv_t<
          std::remove_pointer_t<decltype(std::data(std::declval<const R &>()))>>>> {};
/* Contiguous bytes, but not a char array, which string_view takes. */
template <class R>
inline constexpr bool is_bytes =
    is_byte_range<R>::value && !(std::is_array_v<R> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<R>>, char>);
} /* namespace detail */

/* The length of the listing of n bytes. */
inline std::size_t length(std::size_t n, line_end end = line_end::lf) {
    std::size_t chars = 0;
    check(nibhex_length(n, static_cast<nibhex_line_end>(end), &chars));
    return chars;
}

/* The whole listing of size bytes at data. */
inline std::string encode(const void *data, std::size_t size, line_end end = line_end::lf) {
    std::string out(length(size, end), '\0');
    std::size_t written = 0;
    check(nibhex_encode(data, size, static_cast<nibhex_line_end>(end), out.data(), out.size(), &written));
    return out;
}

inline std::string encode(std::string_view bytes, line_end end = line_end::lf) {
    return encode(bytes.data(), bytes.size(), end);
}

template <class Bytes, std::enable_if_t<detail::is_bytes<Bytes>, int> = 0>
inline std::string encode(const Bytes &bytes, line_end end = line_end::lf) {
    return encode(std::data(bytes), std::size(bytes), end);
}

#if defined(__cpp_lib_span)
inline std::string encode(std::span<const unsigned char> bytes, line_end end = line_end::lf) {
    return encode(bytes.data(), bytes.size(), end);
}

inline std::string encode(std::span<const std::byte> bytes, line_end end = line_end::lf) {
    return encode(bytes.data(), bytes.size(), end);
}
#endif

/* A listing chunk by chunk, over the C state. Each call continues the lines
 * of the one before; finish() closes the last line, and may take the last
 * bytes too: e.finish(last) is e.encode(last) + e.finish(), in that order
 * (written as that sum, the order of the two calls is unspecified). */
class encoder {
public:
    explicit encoder(line_end end = line_end::lf) { check(nibhex_encoder_init(&state_, static_cast<nibhex_line_end>(end))); }

    struct progress {
        std::size_t read;    /* bytes listed */
        std::size_t written; /* characters written */
    };

    /* As nibhex_encoder_encode: as many whole bytes as fit into the room
     * (fewer than size when it is full: write it out and call again with
     * the rest); throws std::invalid_argument when not even one fits. */
    progress encode_into(const void *data, std::size_t size, char *out, std::size_t room) {
        progress p{0, 0};
        check(nibhex_encoder_encode(&state_, data, size, &p.read, out, room, &p.written));
        return p;
    }

    /* Appends the listing of size bytes at data to out. */
    void encode(const void *data, std::size_t size, std::string &out) {
        const std::size_t at = out.size();
        out.resize(at + nibhex::length(size, static_cast<line_end>(state_.line_end)));
        const progress p = encode_into(data, size, &out[at], out.size() - at);
        out.resize(at + p.written);
    }

    /* The listing of these bytes, continuing the lines before them. */
    std::string encode(std::string_view bytes) {
        std::string out;
        encode(bytes.data(), bytes.size(), out);
        return out;
    }

    template <class Bytes, std::enable_if_t<detail::is_bytes<Bytes>, int> = 0>
    std::string encode(const Bytes &bytes) {
        std::string out;
        encode(std::data(bytes), std::size(bytes), out);
        return out;
    }

#if defined(__cpp_lib_span)
    std::string encode(std::span<const unsigned char> bytes) {
        std::string out;
        encode(bytes.data(), bytes.size(), out);
        return out;
    }

    std::string encode(std::span<const std::byte> bytes) {
        std::string out;
        encode(bytes.data(), bytes.size(), out);
        return out;
    }
#endif

    /* The last line's line end, if a line is open; then a new listing may start. */
    std::string finish() {
        std::string out;
        finish_into(out);
        return out;
    }

    /* The listing of the last bytes, then the last line's line end. */
    std::string finish(std::string_view bytes) {
        std::string out;
        encode(bytes.data(), bytes.size(), out);
        finish_into(out);
        return out;
    }

    template <class Bytes, std::enable_if_t<detail::is_bytes<Bytes>, int> = 0>
    std::string finish(const Bytes &bytes) {
        std::string out;
        encode(std::data(bytes), std::size(bytes), out);
        finish_into(out);
        return out;
    }

    const nibhex_encoder &state() const noexcept { return state_; }

private:
    void finish_into(std::string &out) {
        char end[2];
        std::size_t written = 0;
        check(nibhex_encoder_finish(&state_, end, sizeof end, &written));
        out.append(end, written);
    }

    nibhex_encoder state_;
};

} /* namespace nibhex */
#elif __cplusplus >= 201103L
/* Without C++17 or without exceptions there is no C++ face, only the C
 * functions above; its names say why, where they are used. */
#define NIBHEX_CPP_FACE 0
namespace nibhex {
namespace detail {
template <class... T>
struct cpp_face_missing {
    static const bool value = false;
};
} /* namespace detail */
#if __cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#define NIBHEX_CPP_FACE_NEEDS "nibhex's C++ face needs exceptions (it throws): use the C functions (nibhex_encode...)"
#else
#define NIBHEX_CPP_FACE_NEEDS "nibhex's C++ face needs C++17 or later: use the C functions (nibhex_encode...)"
#endif
namespace detail {
/* Named in each name's return type, so that its message comes at the use,
 * before any error that the use's surroundings then cause. */
template <class... T>
struct cpp_face_use {
    static_assert(cpp_face_missing<T...>::value, NIBHEX_CPP_FACE_NEEDS);
    typedef const char *type;
};
} /* namespace detail */
template <class... T>
typename detail::cpp_face_use<T...>::type encode(T &&... /*arguments*/) {
    return "";
}
template <class... T>
typename detail::cpp_face_use<T...>::type length(T &&... /*arguments*/) {
    return "";
}
class encoder {
public:
    template <class... T, class = typename detail::cpp_face_use<T...>::type>
    explicit encoder(T &&... /*arguments*/) {}
    template <class... T>
    typename detail::cpp_face_use<T...>::type encode(T &&... /*arguments*/) {
        return "";
    }
    template <class... T>
    typename detail::cpp_face_use<T...>::type encode_into(T &&... /*arguments*/) {
        return "";
    }
    template <class... T>
    typename detail::cpp_face_use<T...>::type finish(T &&... /*arguments*/) {
        return "";
    }
};
} /* namespace nibhex */
#else
#define NIBHEX_CPP_FACE 0
#endif /* C++17 with exceptions */
#endif /* __cplusplus */

#endif /* NIBHEX_H */
