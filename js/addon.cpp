// The library's encoder for Node.js on Linux: a Node-API addon over the C
// library, which the npm package's Node.js entry loads where it can and
// which gives the same face as the WebAssembly module (js/index.js): the
// script keeps the options, the checks and every message, and the addon
// only counts and lists.
//
// Built for Node-API 8, which every Node.js from 18 on loads: a module built
// for a later version is refused, or crashes, at load in older ones. The one
// later call that pays, node_api_create_external_string_latin1 (a string
// over the addon's own memory, with no copy; stable from Node-API 10), is
// looked up in the process at load and used only where Node says it has
// Node-API 10.
#include <dlfcn.h>
#include <node_api.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nibhex.h"

// dlsym moved into glibc's libc.so.6 in 2.34 under a new version; the old
// one is the same function, and keeps the addon loadable by older glibcs.
#if defined(__x86_64__)
__asm__(".symver dlsym,dlsym@GLIBC_2.2.5");
#elif defined(__aarch64__)
__asm__(".symver dlsym,dlsym@GLIBC_2.17");
#endif

namespace {

using ExternalLatin1 = napi_status (*)(napi_env, char *, std::size_t, napi_finalize, void *, napi_value *, bool *);

// A listing is written this far into the scratch room: a listing that
// starts at the page offset of the V8 string it is copied into makes the
// copy several times slower.
constexpr std::size_t kScratchOffset = 64;
// The scratch room is kept between calls up to this size; a longer listing's
// is freed once its string is made, so that large listings leave nothing.
constexpr std::size_t kScratchKept = std::size_t{4} << 20;

// Each Node.js environment's (the main thread's, each worker's) state.
// Short inputs and their listings go through a buffer of the addon's, in
// halves of this size: typed arrays this short are made in V8's heap, and
// asking V8 for such an array's memory makes it move the array out first,
// which costs more than the whole listing.
constexpr std::size_t kStaged = 64;

// Zeroed by calloc.
struct Instance {
    double *outcome;  // what the last put did: bytes read, the column afterwards
    unsigned char *staging;  // 2 * kStaged bytes: the input, then the listing
    napi_ref buffer;  // the ArrayBuffer of both
    char *scratch;
    std::size_t scratch_size;
    ExternalLatin1 external;  // null where Node.js has no stable external strings
};

void free_instance(napi_env env, void *data, void * /*hint*/) {
    auto *instance = static_cast<Instance *>(data);
    if (instance->buffer != nullptr) napi_delete_reference(env, instance->buffer);
    std::free(instance->scratch);  // NOLINT(cppcoreguidelines-no-malloc)
    std::free(instance);           // NOLINT(cppcoreguidelines-no-malloc)
}

Instance *instance_of(napi_env env) {
    void *data = nullptr;
    napi_get_instance_data(env, &data);
    return static_cast<Instance *>(data);
}

// Throws (as a pending exception) and gives the null value that the call then returns.
napi_value fail(napi_env env, const char *message) {
    napi_throw_error(env, nullptr, message);
    return nullptr;
}

// The arguments of a call, at most `count`; missing ones are undefined.
template <std::size_t count>
bool arguments(napi_env env, napi_callback_info info, napi_value (&args)[count]) {
    std::size_t given = count;
    return napi_get_cb_info(env, info, &given, args, nullptr, nullptr) == napi_ok;
}

// The memory of a Uint8Array, or false for anything else.
bool bytes_of(napi_env env, napi_value value, unsigned char *&data, std::size_t &length) {
    napi_typedarray_type type = napi_int8_array;
    void *at = nullptr;
    if (napi_get_typedarray_info(env, value, &type, &length, &at, nullptr, nullptr) != napi_ok ||
        type != napi_uint8_array) {
        return false;
    }
    data = static_cast<unsigned char *>(at);
    return true;
}

napi_value number(napi_env env, double value) {
    napi_value result = nullptr;
    napi_create_double(env, value, &result);
    return result;
}

// size(column, crlf, n, finish): the characters that n more bytes bring from
// the state, with finish the line end that then closes the last line too; -1
// where n is not a whole number below 2^53, the column is out of range or
// the length is past what size_t holds.
napi_value size(napi_env env, napi_callback_info info) {
    napi_value args[4];
    if (!arguments(env, info, args)) return nullptr;
    std::uint32_t column = 0;
    bool crlf = false;
    double n = 0;
    bool finish = false;
    if (napi_get_value_uint32(env, args[0], &column) != napi_ok || napi_get_value_bool(env, args[1], &crlf) != napi_ok ||
        napi_get_value_double(env, args[2], &n) != napi_ok || napi_get_value_bool(env, args[3], &finish) != napi_ok) {
        return fail(env, "nibhex: size(column, crlf, n, finish)");
    }
    constexpr double kExact = 9007199254740992.0;  // 2^53
    const nibhex_encoder state{column, static_cast<unsigned>(crlf ? NIBHEX_CRLF : NIBHEX_LF)};
    std::size_t length = 0;
    if (std::isnan(n) || n < 0 || n >= kExact ||
        nibhex_encoder_length(&state, static_cast<std::size_t>(n), finish ? 1 : 0, &length) != NIBHEX_OK) {
        return number(env, -1);
    }
    return number(env, static_cast<double>(length));
}

// Lists as many whole bytes of in as fit in room characters at out, from
// the state in flags (the column, bit 4 for CR LF line ends, bit 5 to close
// the last line once all of in is listed); returns the characters written,
// and leaves the bytes read and the column afterwards in the outcome.
std::size_t encode_into(const Instance *instance, std::uint32_t flags, const unsigned char *in, std::size_t n,
                        char *out, std::size_t room) {
    nibhex_encoder encoder{flags & 15U, static_cast<unsigned>((flags & 16U) != 0 ? NIBHEX_CRLF : NIBHEX_LF)};
    std::size_t read = 0;
    std::size_t written = 0;
    // (The script sizes the room for a finish: it always fits.)
    if (nibhex_encoder_encode(&encoder, in, n, &read, out, room, &written) == NIBHEX_OK && (flags & 32U) != 0) {
        std::size_t closed = 0;
        nibhex_encoder_finish(&encoder, out + written, room - written, &closed);
        written += closed;
    }
    instance->outcome[0] = static_cast<double>(read);
    instance->outcome[1] = encoder.column;
    return written;
}

// put(flags, src, dst): encode_into from src into dst, Uint8Arrays. They may
// share memory, as the script's callers cannot see that they do.
napi_value put(napi_env env, napi_callback_info info) {
    napi_value args[3];
    if (!arguments(env, info, args)) return nullptr;
    std::uint32_t flags = 0;
    unsigned char *in = nullptr;
    unsigned char *out = nullptr;
    std::size_t n = 0;
    std::size_t room = 0;
    if (napi_get_value_uint32(env, args[0], &flags) != napi_ok || !bytes_of(env, args[1], in, n) ||
        !bytes_of(env, args[2], out, room)) {
        return fail(env, "nibhex: put(flags, Uint8Array, Uint8Array)");
    }
    static unsigned char none = 0;  // where an empty view has no memory
    if (in == nullptr) in = &none;
    if (out == nullptr) out = &none;
    // Overlapping memory: the bytes that can fit are listed from a copy.
    unsigned char *copy = nullptr;
    const auto in_at = reinterpret_cast<std::uintptr_t>(in);
    const auto out_at = reinterpret_cast<std::uintptr_t>(out);
    if (n > 0 && room > 0 && in_at < out_at + room && out_at < in_at + n) {
        const std::size_t most = n < room / 2 + 1 ? n : room / 2 + 1;
        copy = static_cast<unsigned char *>(std::malloc(most));  // NOLINT(cppcoreguidelines-no-malloc)
        if (copy == nullptr) return fail(env, "nibhex: out of memory");
        std::memcpy(copy, in, most);
        in = copy;
        n = most;
    }
    const std::size_t written = encode_into(instance_of(env), flags, in, n, reinterpret_cast<char *>(out), room);
    std::free(copy);  // NOLINT(cppcoreguidelines-no-malloc)
    return number(env, static_cast<double>(written));
}

// The two arguments of a staged call, each at most kStaged.
bool staged_arguments(napi_env env, napi_callback_info info, std::uint32_t &first, std::uint32_t &second) {
    napi_value args[2];
    return arguments(env, info, args) && napi_get_value_uint32(env, args[0], &first) == napi_ok &&
           napi_get_value_uint32(env, args[1], &second) == napi_ok && first <= kStaged;
}

// stagedPut(n, flags): encode_into from the n bytes at the staging buffer's
// start into its second half, with the room in the flags' bits from 8 on.
napi_value staged_put(napi_env env, napi_callback_info info) {
    std::uint32_t n = 0;
    std::uint32_t flags = 0;
    if (!staged_arguments(env, info, n, flags) || (flags >> 8) > kStaged) {
        return fail(env, "nibhex: stagedPut(n, flags)");
    }
    const Instance *instance = instance_of(env);
    const std::size_t written =
        encode_into(instance, flags, instance->staging, n, reinterpret_cast<char *>(instance->staging) + kStaged,
                    flags >> 8);
    return number(env, static_cast<double>(written));
}

// An external string's memory: its length, then (kHeader bytes on, which
// keeps it aligned) the listing that the string is over.
constexpr std::size_t kHeader = 16;

// Given back when V8 lets the string go, its size taken off what V8 counts
// (the environment is null when it is being torn down).
void free_listing(napi_env env, void *data, void * /*hint*/) {
    char *block = static_cast<char *>(data) - kHeader;
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    std::free(block);  // NOLINT(cppcoreguidelines-no-malloc)
    if (env != nullptr) {
        std::int64_t counted = 0;
        napi_adjust_external_memory(env, -static_cast<std::int64_t>(length), &counted);
    }
}

// The whole listing of src as a string over memory of its own, which V8 is
// told of: its collector does not see an external string's memory, and
// would let many large ones pile up.
napi_value external_string(napi_env env, const Instance *instance, const unsigned char *in, std::size_t n,
                           nibhex_line_end end, std::size_t length) {
    char *block = static_cast<char *>(std::malloc(kHeader + length));  // NOLINT(cppcoreguidelines-no-malloc)
    if (block == nullptr) return fail(env, "nibhex: out of memory");
    std::memcpy(block, &length, sizeof length);
    char *listing = block + kHeader;
    std::size_t written = 0;
    nibhex_encode(in, n, end, listing, length, &written);
    std::int64_t counted = 0;
    // (The last argument must not be null: with null, Node.js counts nothing.)
    napi_adjust_external_memory(env, static_cast<std::int64_t>(length), &counted);
    napi_value result = nullptr;
    bool copied = false;
    // Where Node.js copies it after all (under V8's sandbox), it has called
    // free_listing already.
    if (instance->external(env, listing, length, free_listing, nullptr, &result, &copied) != napi_ok) {
        free_listing(env, listing, nullptr);
        return fail(env, "nibhex: the listing's string could not be made");
    }
    return result;
}

// The whole listing of the n bytes at in as a string (flags: 1 for CR LF
// line ends, 2 for a string over memory of its own, where Node.js has them,
// rather than one copied into V8's heap). The script checks first that a
// string can be that long.
napi_value make_string(napi_env env, Instance *instance, const unsigned char *in, std::size_t n,
                       std::uint32_t flags) {
    const nibhex_line_end end = (flags & 1U) != 0 ? NIBHEX_CRLF : NIBHEX_LF;
    std::size_t length = 0;
    if (nibhex_length(n, end, &length) != NIBHEX_OK) return fail(env, "nibhex: the listing is too long");
    napi_value result = nullptr;
    if (length == 0) {
        napi_create_string_latin1(env, "", 0, &result);
        return result;
    }
    if ((flags & 2U) != 0 && instance->external != nullptr) return external_string(env, instance, in, n, end, length);
    const std::size_t need = kScratchOffset + length;
    if (instance->scratch_size < need) {
        std::free(instance->scratch);  // NOLINT(cppcoreguidelines-no-malloc)
        instance->scratch = static_cast<char *>(std::malloc(need));  // NOLINT(cppcoreguidelines-no-malloc)
        instance->scratch_size = instance->scratch == nullptr ? 0 : need;
        if (instance->scratch == nullptr) return fail(env, "nibhex: out of memory");
    }
    char *listing = instance->scratch + kScratchOffset;
    std::size_t written = 0;
    nibhex_encode(in, n, end, listing, length, &written);
    const napi_status made = napi_create_string_latin1(env, listing, length, &result);
    if (instance->scratch_size > kScratchKept) {
        std::free(instance->scratch);  // NOLINT(cppcoreguidelines-no-malloc)
        instance->scratch = nullptr;
        instance->scratch_size = 0;
    }
    if (made != napi_ok) return fail(env, "nibhex: the listing's string could not be made");
    return result;
}

// string(src, flags): make_string of a Uint8Array.
napi_value string(napi_env env, napi_callback_info info) {
    napi_value args[2];
    if (!arguments(env, info, args)) return nullptr;
    unsigned char *in = nullptr;
    std::size_t n = 0;
    std::uint32_t flags = 0;
    if (!bytes_of(env, args[0], in, n) || napi_get_value_uint32(env, args[1], &flags) != napi_ok) {
        return fail(env, "nibhex: string(Uint8Array, flags)");
    }
    return make_string(env, instance_of(env), in, n, flags);
}

// stagedString(n, flags): make_string of the n bytes at the staging
// buffer's start.
napi_value staged_string(napi_env env, napi_callback_info info) {
    std::uint32_t n = 0;
    std::uint32_t flags = 0;
    if (!staged_arguments(env, info, n, flags)) return fail(env, "nibhex: stagedString(n, flags)");
    Instance *instance = instance_of(env);
    return make_string(env, instance, instance->staging, n, flags);
}

bool set(napi_env env, napi_value object, const char *name, napi_value value) {
    return value != nullptr && napi_set_named_property(env, object, name, value) == napi_ok;
}

napi_value function(napi_env env, const char *name, napi_callback call) {
    napi_value result = nullptr;
    napi_create_function(env, name, NAPI_AUTO_LENGTH, call, nullptr, &result);
    return result;
}

napi_value text(napi_env env, const char *value) {
    napi_value result = nullptr;
    napi_create_string_latin1(env, value, NAPI_AUTO_LENGTH, &result);
    return result;
}

}  // namespace

NAPI_MODULE_INIT() {
    // Allocated as C does, so that the addon needs nothing of the C++ runtime.
    auto *instance = static_cast<Instance *>(std::calloc(1, sizeof(Instance)));  // NOLINT(cppcoreguidelines-no-malloc)
    if (instance == nullptr) return nullptr;
    if (napi_set_instance_data(env, instance, free_instance, nullptr) != napi_ok) {
        free_instance(env, instance, nullptr);
        return nullptr;
    }
    std::uint32_t version = 0;
    if (napi_get_version(env, &version) == napi_ok && version >= 10) {
        instance->external = reinterpret_cast<ExternalLatin1>(
            dlsym(RTLD_DEFAULT, "node_api_create_external_string_latin1"));
    }
    void *memory = nullptr;
    napi_value buffer = nullptr;
    napi_value outcome = nullptr;
    napi_value staging = nullptr;
    napi_value truth = nullptr;
    constexpr std::size_t kOutcome = 2 * sizeof(double);
    if (napi_create_arraybuffer(env, kOutcome + 2 * kStaged, &memory, &buffer) != napi_ok ||
        napi_create_reference(env, buffer, 1, &instance->buffer) != napi_ok ||
        napi_create_typedarray(env, napi_float64_array, 2, buffer, 0, &outcome) != napi_ok ||
        napi_create_typedarray(env, napi_uint8_array, 2 * kStaged, buffer, kOutcome, &staging) != napi_ok ||
        napi_get_boolean(env, instance->external != nullptr, &truth) != napi_ok) {
        return nullptr;
    }
    instance->outcome = static_cast<double *>(memory);
    instance->staging = static_cast<unsigned char *>(memory) + kOutcome;
    if (!set(env, exports, "size", function(env, "size", size)) || !set(env, exports, "put", function(env, "put", put)) ||
        !set(env, exports, "string", function(env, "string", string)) ||
        !set(env, exports, "stagedPut", function(env, "stagedPut", staged_put)) ||
        !set(env, exports, "stagedString", function(env, "stagedString", staged_string)) ||
        !set(env, exports, "outcome", outcome) || !set(env, exports, "staging", staging) ||
        !set(env, exports, "staged", number(env, kStaged)) || !set(env, exports, "externalStrings", truth) ||
        !set(env, exports, "kernel", text(env, nibhex_kernel())) ||
        !set(env, exports, "version", text(env, nibhex_version())) ||
        !set(env, exports, "minRoom", number(env, NIBHEX_MIN_ROOM))) {
        return nullptr;
    }
    return exports;
}
