// A C++ program on the library's C++ face, built with the standard that its
// build gives (C++17 or later): a string from bytes, and an encoder in
// pieces. Exits 0 when both give the known listing.
#include <nibhex.h>

#include <cstdio>
#include <string>
#include <vector>

int main() {
    const std::string input = "Hello, NIBHEX! 0123456789";
    const std::string expected = "\tNIBHEX\t8456C6C6F6C202E49424845485120203\n\tNIBHEX\t132333435363738393\n";
    if (nibhex::encode(input) != expected) return 1;
    if (nibhex::length(input.size()) != expected.size()) return 2;

    nibhex::encoder encoder;
    std::string listing;
    for (std::size_t at = 0; at < input.size(); at += 7) listing += encoder.encode(std::string_view(input).substr(at, 7));
    listing += encoder.finish();
    if (listing != expected) return 3;
#if defined(__cpp_lib_span)
    const std::vector<unsigned char> bytes(input.begin(), input.end());
    if (nibhex::encode(std::span<const unsigned char>(bytes)) != expected) return 4;
#endif
    std::fputs(listing.c_str(), stdout);
    return 0;
}
