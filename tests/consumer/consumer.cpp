// A C++ program on the library's C++ face, built with the standard that its
// build gives (C++17, and C++20 for std::span): the whole listing from every
// kind of bytes, and an encoder in pieces. Exits 0 when each gives the known
// listing, or the number of the first check that does not.
#include <nibhex.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>
#if defined(__cpp_lib_span)
#include <span>
#endif

namespace {
const std::string input = "Hello, NIBHEX! 0123456789";
const std::string expected = "\tNIBHEX\t8456C6C6F6C202E49424845485120203\n\tNIBHEX\t132333435363738393\n";
}  // namespace

int main() {
    const std::vector<unsigned char> bytes(input.begin(), input.end());
    std::vector<std::byte> as_bytes;
    for (const char c : input) as_bytes.push_back(static_cast<std::byte>(c));
    std::array<unsigned char, 25> array{};
    for (std::size_t i = 0; i < array.size(); ++i) array[i] = bytes[i];
    const std::vector<char> chars(input.begin(), input.end());
    unsigned char raw[25];
    for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = bytes[i];

    // Every kind of bytes, whole; each overload without a line end gives LF.
    const std::string listings[] = {
        nibhex::encode(input), nibhex::encode(std::string_view(input)), nibhex::encode(bytes),
        nibhex::encode(as_bytes), nibhex::encode(array), nibhex::encode(chars), nibhex::encode(raw),
        nibhex::encode(input.data(), input.size()), nibhex::encode("Hello, NIBHEX! 0123456789"),
#if defined(__cpp_lib_span)
        nibhex::encode(std::span<const unsigned char>(bytes)), nibhex::encode(std::span<const std::byte>(as_bytes)),
        nibhex::encode(std::span(bytes)),
#endif
    };
    int check = 1;
    for (const std::string& listing : listings) {
        if (listing != expected) return check;
        ++check;
    }
    if (nibhex::length(input.size()) != expected.size()) return 20;

    // In pieces, through each of the encoder's overloads in turn; the last
    // piece finishes the listing in the same call.
    nibhex::encoder encoder;
    std::string listing;
    for (std::size_t at = 0; at < 21; at += 7) {
        switch (at / 7 % 3) {
            case 0:
                listing += encoder.encode(std::string_view(input).substr(at, 7));
                break;
            case 1:
                listing += encoder.encode(std::vector<std::byte>(as_bytes.begin() + static_cast<long>(at),
                                                                 as_bytes.begin() + static_cast<long>(at + 7)));
                break;
            default:
                encoder.encode(input.data() + at, 7, listing);  // appends
                break;
        }
    }
    listing += encoder.finish(std::string_view(input).substr(21));
    if (listing != expected) return 21;
#if defined(__cpp_lib_span)
    nibhex::encoder spans;
    listing = spans.encode(std::span<const std::byte>(as_bytes).first(20));
    listing += spans.finish(std::span<const unsigned char>(bytes).subspan(20));
    if (listing != expected) return 22;
#endif
    std::fputs(listing.c_str(), stdout);
    return 0;
}
