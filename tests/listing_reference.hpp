// A listing built straight from its definition, independent of the encoder's
// code: a digit table instead of the digit rule, lines cut from the whole.
#pragma once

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

}  // namespace nibhex::test
