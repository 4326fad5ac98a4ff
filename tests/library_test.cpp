// The library through its public functions (nibhex.h), C and C++, with every
// line kernel this CPU supports and the portable blocks one, against a listing built from the definition:
// one table of inputs through every way in, random cuts and rooms, rooms one
// character too small with a guard page after them, lengths at the edge of
// size_t, and the arguments that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoder.hpp"
#include "guarded_buffer.hpp"
#include "kernels/test_kernels.hpp"
#include "listing_reference.hpp"
#include "nibhex.h"

namespace {

using nibhex::test::GuardedBuffer;
using nibhex::test::random_bytes;
using nibhex::test::reference_listing;

constexpr nibhex_line_end kLineEnds[] = {NIBHEX_LF, NIBHEX_CRLF};

const char* text_of(nibhex_line_end end) { return end == NIBHEX_CRLF ? "\r\n" : "\n"; }

std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) s += static_cast<char>(v);
    return s;
}

struct Input {
    const char* name;
    std::string bytes;
};

void PrintTo(const Input& c, std::ostream* os) { *os << c.name; }

std::vector<Input> inputs() {
    std::mt19937 rng(37);
    std::string all;
    for (unsigned v = 0; v < 256; ++v) all += static_cast<char>(v);
    return {
        {"Empty", ""},
        {"OneZeroByte", bytes_of({0x00})},
        {"LowNibbleFirst", bytes_of({0x12, 0x34, 0xAB})},
        {"HighValuesAndLineEnds", bytes_of({0xFF, 0x80, 0x7F, 0x0A, 0x0D, 0x1A, 0x4A, 0x05, 0xF0})},
        {"Fifteen", random_bytes(rng, 15)},
        {"Sixteen", random_bytes(rng, 16)},
        {"Seventeen", random_bytes(rng, 17)},
        {"Random4097", random_bytes(rng, 4097)},
        {"Random300007", random_bytes(rng, 300007)},
        {"EveryByteValue", all},
    };
}

class Listing : public ::testing::TestWithParam<Input> {};

// The whole listing at once: C into exactly its length, and C++.
TEST_P(Listing, OneShot) {
    const std::string& in = GetParam().bytes;
    for (const nibhex_line_end end : kLineEnds) {
        const std::string want = reference_listing(in, text_of(end));
        std::size_t length = 0;
        ASSERT_EQ(nibhex_length(in.size(), end, &length), NIBHEX_OK);
        ASSERT_EQ(length, want.size());
        GuardedBuffer out(length);
        std::size_t written = 99;
        ASSERT_EQ(nibhex_encode(in.data(), in.size(), end, out.data(), length, &written), NIBHEX_OK);
        EXPECT_TRUE(out.str(written) == want) << "line end of " << end;
#if defined(__cpp_exceptions)  // the C++ face, which throws
        const auto cpp_end = static_cast<nibhex::line_end>(end);
        EXPECT_EQ(nibhex::length(in.size(), cpp_end), want.size());
        EXPECT_TRUE(nibhex::encode(in, cpp_end) == want);
        EXPECT_TRUE(nibhex::encode(std::span(reinterpret_cast<const std::byte*>(in.data()), in.size()), cpp_end) ==
                    want);
#endif
    }
}

// An encoder fed random pieces into random rooms, from the least room that
// always takes a byte up, with every kernel; the room is written out after
// each call, as a caller's loop does.
TEST_P(Listing, EncoderOverRandomCutsAndRooms) {
    const std::string& in = GetParam().bytes;
    std::mt19937 rng(static_cast<unsigned>(in.size()));
    for (const nibhex::Kernel& kernel : nibhex::test::tested_kernels()) {
        for (const nibhex_line_end end : kLineEnds) {
            nibhex_encoder encoder;
            ASSERT_EQ(nibhex_encoder_init(&encoder, end), NIBHEX_OK);
            std::string listing;
            std::size_t at = 0;
            std::vector<char> room(5000);
            while (at < in.size()) {
                const std::size_t piece = std::min(in.size() - at, std::uniform_int_distribution<std::size_t>(
                                                                       0, in.size() > 5000 ? 70000 : 90)(rng));
                std::size_t done = 0;
                while (done < piece) {
                    const std::size_t size =
                        std::uniform_int_distribution<std::size_t>(NIBHEX_MIN_ROOM, room.size())(rng);
                    std::size_t read = 0;
                    std::size_t written = 0;
                    const int status = nibhex::encoder_encode_with(kernel.encode, &encoder, in.data() + at + done,
                                                                   piece - done, &read, room.data(), size, &written);
                    ASSERT_TRUE(status == NIBHEX_OK || status == NIBHEX_FULL) << status;
                    ASSERT_GT(read, 0U);
                    ASSERT_LE(written, size);
                    ASSERT_EQ(status == NIBHEX_OK, done + read == piece);
                    listing.append(room.data(), written);
                    done += read;
                }
                at += piece;
                ASSERT_EQ(encoder.column, at % 16);
            }
            std::size_t written = 0;
            ASSERT_EQ(nibhex_encoder_finish(&encoder, room.data(), 2, &written), NIBHEX_OK);
            listing.append(room.data(), written);
            EXPECT_TRUE(listing == reference_listing(in, text_of(end)))
                << kernel.name << ", line end of " << end << ", " << listing.size() << " characters";
        }
    }
}

#if defined(__cpp_exceptions)
// The C++ encoder, in pieces of every size up to 40.
TEST_P(Listing, CppEncoder) {
    const std::string& in = GetParam().bytes;
    for (const nibhex_line_end end : kLineEnds) {
        nibhex::encoder encoder(static_cast<nibhex::line_end>(end));
        std::string listing;
        for (std::size_t at = 0, piece = 0; at < in.size(); at += piece) {
            piece = std::min(in.size() - at, 1 + at % 40);
            listing += encoder.encode(std::string_view(in).substr(at, piece));
        }
        listing += encoder.finish();
        EXPECT_TRUE(listing == reference_listing(in, text_of(end)));
    }
}
#endif

#if defined(__cpp_exceptions)
// encode_into a fixed buffer too small for the input: each call takes what
// fits and says so, and a loop of calls lists everything.
TEST_P(Listing, CppEncoderIntoAFixedBuffer) {
    const std::string& in = GetParam().bytes;
    for (const nibhex_line_end end : kLineEnds) {
        for (const std::size_t room : {std::size_t{NIBHEX_MIN_ROOM}, std::size_t{37}, std::size_t{4096}}) {
            nibhex::encoder encoder(static_cast<nibhex::line_end>(end));
            std::vector<char> buffer(room);
            std::string listing;
            std::size_t at = 0;
            while (at < in.size()) {
                const auto p = encoder.encode_into(in.data() + at, in.size() - at, buffer.data(), buffer.size());
                ASSERT_GT(p.read, 0U);
                listing.append(buffer.data(), p.written);
                at += p.read;
            }
            listing += encoder.finish();
            EXPECT_TRUE(listing == reference_listing(in, text_of(end))) << "room " << room;
        }
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Inputs, Listing, ::testing::ValuesIn(inputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A room one character too small for the whole listing: refused, and nothing
// written, not even into the room.
TEST(Room, OneShotOneCharacterShort) {
    std::mt19937 rng(1);
    for (const std::size_t n : {1U, 15U, 16U, 17U, 4097U}) {
        const std::string in = random_bytes(rng, n);
        for (const nibhex_line_end end : kLineEnds) {
            const std::size_t length = reference_listing(in, text_of(end)).size();
            GuardedBuffer out(length - 1);
            std::memset(out.data(), '*', length - 1);
            std::size_t written = 99;
            EXPECT_EQ(nibhex_encode(in.data(), n, end, out.data(), length - 1, &written), NIBHEX_ERROR_ROOM);
            EXPECT_EQ(written, 0U);
            EXPECT_EQ(out.str(length - 1), std::string(length - 1, '*'));
        }
    }
}

// From every column, into every room from 0 to two lines' worth, each ending
// at a guard page: whole bytes only, never past the room, and an error only
// when not even one byte fits, which is never so from NIBHEX_MIN_ROOM up.
TEST(Room, EncoderFillsEveryRoomWithWholeBytes) {
    std::mt19937 rng(2);
    const std::string in = random_bytes(rng, 16 + 40);
    for (const nibhex::Kernel& kernel : nibhex::test::tested_kernels()) {
        for (const nibhex_line_end end : kLineEnds) {
            const std::string whole = reference_listing(in, text_of(end));
            for (unsigned column = 0; column < 16; ++column) {
                // The listing of the 40 bytes after `column` bytes of their line.
                const std::size_t start = 8 + 2 * column;
                for (std::size_t size = 0; size <= 2 * (40 + 8 + 2); ++size) {
                    nibhex_encoder encoder;
                    nibhex_encoder_init(&encoder, end);
                    encoder.column = column;
                    GuardedBuffer out(size);
                    std::size_t read = 99;
                    std::size_t written = 99;
                    const int status = nibhex::encoder_encode_with(kernel.encode, &encoder, in.data() + column, 40,
                                                                   &read, out.data(), size, &written);
                    const std::size_t first = (column == 0 ? 8 : 0) + 2 + (column == 15 ? end : 0);
                    if (size < first) {
                        ASSERT_EQ(status, NIBHEX_ERROR_ROOM) << "column " << column << ", room " << size;
                        ASSERT_EQ(read, 0U);
                        ASSERT_EQ(written, 0U);
                        ASSERT_EQ(encoder.column, column);
                        continue;
                    }
                    ASSERT_GE(size, first);
                    ASSERT_EQ(status, read == 40 ? NIBHEX_OK : NIBHEX_FULL);
                    ASSERT_GT(read, 0U);
                    ASSERT_LE(written, size);
                    const std::size_t from = column == 0 ? 0 : start;
                    const std::string want =
                        reference_listing(in.substr(0, column + read), text_of(end)).substr(from);
                    // The open line's end comes from finish, not from encode.
                    const bool open = (column + read) % 16 != 0;
                    ASSERT_EQ(out.str(written), open ? want.substr(0, want.size() - end) : want)
                        << kernel.name << ", column " << column << ", room " << size;
                    // And nothing more would have fitted.
                    if (read < 40) {
                        const unsigned next = static_cast<unsigned>(column + read) % 16;
                        ASSERT_LT(size - written, (next == 0 ? 8U : 0U) + 2 + (next == 15 ? end : 0))
                            << "room left unused, column " << column << ", room " << size;
                    }
                }
            }
        }
    }
}

TEST(Room, FinishNeedsTheLineEnd) {
    for (const nibhex_line_end end : kLineEnds) {
        nibhex_encoder encoder;
        nibhex_encoder_init(&encoder, end);
        char out[2] = {'*', '*'};
        std::size_t read = 0;
        std::size_t written = 99;
        ASSERT_EQ(nibhex_encoder_encode(&encoder, "A", 1, &read, out, 2, &written), NIBHEX_ERROR_ROOM);
        char line[16];
        ASSERT_EQ(nibhex_encoder_encode(&encoder, "A", 1, &read, line, sizeof line, &written), NIBHEX_OK);
        EXPECT_EQ(nibhex_encoder_finish(&encoder, out, static_cast<std::size_t>(end) - 1, &written),
                  NIBHEX_ERROR_ROOM);
        EXPECT_EQ(written, 0U);
        EXPECT_EQ(encoder.column, 1U);
        EXPECT_EQ(nibhex_encoder_finish(&encoder, out, 2, &written), NIBHEX_OK);
        EXPECT_EQ(std::string(out, written), text_of(end));
        // At a line start, nothing to close, and no room needed.
        EXPECT_EQ(nibhex_encoder_finish(&encoder, nullptr, 0, &written), NIBHEX_OK);
        EXPECT_EQ(written, 0U);
    }
}

// The longest input whose listing's length fits in size_t.
std::size_t longest_listable(nibhex_line_end end) {
    // Per 16 bytes: 32 digits, the prefix and the line end.
    const std::size_t per_line = 32 + 8 + static_cast<std::size_t>(end);
    const std::size_t lines = SIZE_MAX / per_line;
    std::size_t n = lines * 16;
    const std::size_t frame = 8 + static_cast<std::size_t>(end);
    const std::size_t left = SIZE_MAX - lines * per_line;  // room for part of one more line
    if (left >= frame + 2) n += (left - frame) / 2;
    return n;
}

// The longest input whose listing's length fits in size_t, and one byte more.
TEST(Length, ReportedNotWrappedPastSizeMax) {
    for (const nibhex_line_end end : kLineEnds) {
        const std::size_t per_line = 32 + 8 + static_cast<std::size_t>(end);
        const std::size_t n = longest_listable(end);
        std::size_t length = 0;
        ASSERT_EQ(nibhex_length(n, end, &length), NIBHEX_OK) << n;
        EXPECT_GE(length, SIZE_MAX - per_line);
        EXPECT_EQ(nibhex_length(n + 1, end, &length), NIBHEX_ERROR_LENGTH) << n + 1;
        EXPECT_EQ(length, 0U);
        EXPECT_EQ(nibhex_length(SIZE_MAX, end, &length), NIBHEX_ERROR_LENGTH);
        std::size_t written = 99;
        char out[1];
        EXPECT_EQ(nibhex_encode(out, SIZE_MAX / 2 + 1, end, out, sizeof out, &written), NIBHEX_ERROR_LENGTH);
        EXPECT_EQ(written, 0U);
#if defined(__cpp_exceptions)
        EXPECT_THROW(nibhex::length(SIZE_MAX, static_cast<nibhex::line_end>(end)), std::length_error);
#endif
    }
}

// What an encoder says n more bytes bring, from every column, against what it
// then writes; and the compile-time room above both.
TEST(Length, FromAnEncodersStateIsWhatItWrites) {
    const std::string bytes(80, '\x5A');
    for (const nibhex_line_end end : kLineEnds) {
        for (unsigned column = 0; column < 16; ++column) {
            for (std::size_t n = 0; n <= 70; ++n) {
                nibhex_encoder encoder{column, static_cast<unsigned>(end)};
                std::size_t length = 99;
                std::size_t whole = 99;
                ASSERT_EQ(nibhex_encoder_length(&encoder, n, 0, &length), NIBHEX_OK);
                ASSERT_EQ(nibhex_encoder_length(&encoder, n, 1, &whole), NIBHEX_OK);
                char out[NIBHEX_ROOM(70)];
                std::size_t read = 0;
                std::size_t written = 0;
                std::size_t closed = 0;
                ASSERT_EQ(nibhex_encoder_encode(&encoder, bytes.data(), n, &read, out, length, &written), NIBHEX_OK)
                    << "room of the length given takes all: column " << column << ", " << n << " bytes";
                ASSERT_EQ(nibhex_encoder_finish(&encoder, out + written, sizeof out - written, &closed), NIBHEX_OK);
                EXPECT_EQ(written, length) << "column " << column << ", " << n << " bytes, line end " << end;
                EXPECT_EQ(written + closed, whole) << "column " << column << ", " << n << " bytes, line end " << end;
                EXPECT_LE(whole, NIBHEX_ROOM(n));
            }
        }
        // From a line start, with its finish, it is the whole listing's length,
        // up to SIZE_MAX and not past it.
        const nibhex_encoder start{0, static_cast<unsigned>(end)};
        const std::size_t n = longest_listable(end);
        std::size_t want = 0;
        ASSERT_EQ(nibhex_length(n, end, &want), NIBHEX_OK);
        std::size_t length = 0;
        EXPECT_EQ(nibhex_encoder_length(&start, n, 1, &length), NIBHEX_OK);
        EXPECT_EQ(length, want);
        EXPECT_EQ(nibhex_encoder_length(&start, n + 1, 1, &length), NIBHEX_ERROR_LENGTH);
        EXPECT_EQ(length, 0U);
        const nibhex_encoder open{15, static_cast<unsigned>(end)};
        EXPECT_EQ(nibhex_encoder_length(&open, SIZE_MAX, 0, &length), NIBHEX_ERROR_LENGTH);
    }
}

TEST(Arguments, RefusedWithAStatus) {
    char out[64];
    std::size_t read = 0;
    std::size_t written = 0;
    std::size_t length = 0;
    nibhex_encoder good;
    nibhex_encoder_init(&good, NIBHEX_LF);
    nibhex_encoder bad_end{0, 3};
    nibhex_encoder bad_end_open{5, 3};
    nibhex_encoder bad_column{16, NIBHEX_LF};
    nibhex_encoder open{5, NIBHEX_LF};  // a line open, with room for its end but nowhere to write it
    const auto no_end = static_cast<nibhex_line_end>(0);
    const struct {
        const char* name;
        int status;
    } cases[] = {
        {"length, line end 0", nibhex_length(1, no_end, &length)},
        {"length, no result", nibhex_length(1, NIBHEX_LF, nullptr)},
        {"encoder length, none", nibhex_encoder_length(nullptr, 1, 0, &length)},
        {"encoder length, line end 3", nibhex_encoder_length(&bad_end, 1, 0, &length)},
        {"encoder length, column 16", nibhex_encoder_length(&bad_column, 1, 1, &length)},
        {"encoder length, no result", nibhex_encoder_length(&good, 1, 0, nullptr)},
        {"encode, line end 3", nibhex_encode("A", 1, static_cast<nibhex_line_end>(3), out, sizeof out, &written)},
        {"encode, no input", nibhex_encode(nullptr, 1, NIBHEX_LF, out, sizeof out, &written)},
        {"encode, no output", nibhex_encode("A", 1, NIBHEX_LF, nullptr, sizeof out, &written)},
        {"encode, no count", nibhex_encode("A", 1, NIBHEX_LF, out, sizeof out, nullptr)},
        {"init, no encoder", nibhex_encoder_init(nullptr, NIBHEX_LF)},
        {"init, line end 0", nibhex_encoder_init(&good, no_end)},
        {"encoder, none", nibhex_encoder_encode(nullptr, "A", 1, &read, out, sizeof out, &written)},
        {"encoder, line end 3", nibhex_encoder_encode(&bad_end, "A", 1, &read, out, sizeof out, &written)},
        {"encoder, column 16", nibhex_encoder_encode(&bad_column, "A", 1, &read, out, sizeof out, &written)},
        {"encoder, no input", nibhex_encoder_encode(&good, nullptr, 1, &read, out, sizeof out, &written)},
        {"encoder, no output", nibhex_encoder_encode(&good, "A", 1, &read, nullptr, sizeof out, &written)},
        {"encoder, no read", nibhex_encoder_encode(&good, "A", 1, nullptr, out, sizeof out, &written)},
        {"encoder, no written", nibhex_encoder_encode(&good, "A", 1, &read, out, sizeof out, nullptr)},
        {"finish, none", nibhex_encoder_finish(nullptr, out, sizeof out, &written)},
        {"finish, column 16", nibhex_encoder_finish(&bad_column, out, sizeof out, &written)},
        {"finish, line end 3", nibhex_encoder_finish(&bad_end, out, sizeof out, &written)},
        {"finish, line end 3, line open", nibhex_encoder_finish(&bad_end_open, out, sizeof out, &written)},
        {"finish, no output", nibhex_encoder_finish(&open, nullptr, 2, &written)},
        {"finish, no written", nibhex_encoder_finish(&open, out, sizeof out, nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, NIBHEX_ERROR_ARGUMENT) << c.name;
    EXPECT_EQ(written, 0U);
    EXPECT_EQ(good.column, 0U);
    EXPECT_EQ(open.column, 5U);  // refused calls change nothing
    EXPECT_EQ(bad_end_open.column, 5U);
#if defined(__cpp_exceptions)
    EXPECT_THROW(nibhex::encoder(static_cast<nibhex::line_end>(3)), std::invalid_argument);
    nibhex::encoder cpp;
    EXPECT_THROW(cpp.encode_into("A", 1, out, 9), std::invalid_argument);
#endif

    // Nothing to list needs no pointers at all.
    EXPECT_EQ(nibhex_encode(nullptr, 0, NIBHEX_LF, nullptr, 0, &written), NIBHEX_OK);
    EXPECT_EQ(nibhex_encoder_encode(&good, nullptr, 0, &read, nullptr, 0, &written), NIBHEX_OK);
}

// Each status has a text of its own, so that a message tells them apart.
TEST(Statuses, EachHasItsOwnText) {
    const int statuses[] = {NIBHEX_OK, NIBHEX_FULL, NIBHEX_ERROR_ROOM, NIBHEX_ERROR_LENGTH, NIBHEX_ERROR_ARGUMENT, 99};
    for (const int a : statuses) {
        for (const int b : statuses) {
            if (a != b) {
                EXPECT_STRNE(nibhex_status_text(a), nibhex_status_text(b)) << a << " and " << b;
            }
        }
    }
}

// Whole lines go to the kernel: from a line start all of them, and after an
// open line is closed byte by byte, all the rest; only a last partial line is
// listed byte by byte.
std::size_t kernel_lines = 0;
void counting_kernel(const unsigned char* in, std::size_t lines, char* out, nibhex::LineEnd end) {
    kernel_lines += lines;
    nibhex::encode_lines_scalar(in, lines, out, end);
}

TEST(Kernels, TakeEveryWholeLine) {
    std::mt19937 rng(6);
    const std::string in = random_bytes(rng, 16 * 1000 + 7);
    for (const unsigned column : {0U, 1U, 15U}) {
        nibhex_encoder encoder{column, NIBHEX_LF};
        std::string out(in.size() * 3 + 64, '\0');
        std::size_t read = 0;
        std::size_t written = 0;
        kernel_lines = 0;
        ASSERT_EQ(nibhex::encoder_encode_with(counting_kernel, &encoder, in.data(), in.size(), &read, out.data(),
                                              out.size(), &written),
                  NIBHEX_OK);
        const std::size_t closing = column == 0 ? 0 : 16 - column;
        EXPECT_EQ(kernel_lines, (in.size() - closing) / 16) << "from column " << column;
        EXPECT_EQ(read, in.size());
    }
}

// The kernel that the library names is the one it chose: the first of the
// table that this CPU supports.
TEST(Kernels, NamedAsChosen) {
    const nibhex::Kernel* first = nullptr;
    for (const nibhex::Kernel& k : nibhex::all_kernels()) {
        if (first == nullptr && nibhex::kernel_supported(k)) first = &k;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(nibhex_kernel(), first->name);
}

TEST(Version, HeaderAndLibraryAgree) {
    EXPECT_STREQ(nibhex_version(), NIBHEX_VERSION_STRING);
    EXPECT_EQ(std::to_string(NIBHEX_VERSION_MAJOR) + "." + std::to_string(NIBHEX_VERSION_MINOR) + "." +
                  std::to_string(NIBHEX_VERSION_PATCH),
              NIBHEX_VERSION_STRING);
    EXPECT_STREQ(NIBHEX_VERSION_STRING, NIBHEX_PROJECT_VERSION);
}

}  // namespace
