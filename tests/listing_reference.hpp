// What the tests feed the program and what they expect of it: random bytes,
// and a listing built straight from its definition, independent of the
// encoder's code (a digit table instead of the digit rule, lines cut from the
// whole).
#pragma once

#include <random>
#include <string>
#include <string_view>

namespace nibhex::test {

inline std::string reference_listing(std::string_view bytes, std::string_view line_end = "\n") {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out += "\tNIBHEX\t";
        const auto v = static_cast<unsigned char>(bytes[i]);
        out += kHex[v % 16];
        out += kHex[v / 16];
        if (i % 16 == 15 || i + 1 == bytes.size()) out += line_end;
    }
    return out;
}

// n random bytes holding every byte value, CR, LF and Ctrl-Z among them,
// whenever there is room.
inline std::string random_bytes(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(byte(rng));
    for (std::size_t i = 0; i < n && i < 256; ++i) s[(i * 7919) % n] = static_cast<char>(i);
    return s;
}

}  // namespace nibhex::test
