// Whole aligned blocks of output, for the AVX2 and AVX-512 kernels.
//
// A line is 41 or 42 characters, so stores at line strides straddle a cache
// line most of the time, and once the output has left L1 that can halve the
// store rate. But the listing repeats: 64 lines with LF are 2624 characters,
// exactly 41 blocks of 64; 32 lines with CR LF are 1344, 21 blocks. So from a
// line that starts on a 64-byte boundary, a kernel can store every block of
// the period whole and aligned, each built by a table made here at compile
// time. The line kernel lists the lines before that one and after the last
// whole period.
//
// Nothing here uses an instruction set: what runs is instantiated for the
// kernel file that includes it, on a type of that file's own (see
// encode_in_blocks), so that no
// copy compiled for one instruction set can stand in for another's. The tests
// instantiate it on plain C++ too (test_kernels.hpp), so that all of it but
// the instructions is tested on any CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels.hpp"

namespace nibhex {

constexpr std::size_t kBlock = 64;

// The lines after which the blocks repeat.
template <LineEnd kEnd>
struct Period {
    static constexpr std::size_t kChars = line_chars(kEnd);
    static constexpr std::size_t kLines = kEnd == LineEnd::kLf ? 64 : 32;
    static constexpr std::size_t kBytes = kLines * kLineBytes;
    static constexpr std::size_t kBlocks = kLines * kChars / kBlock;
    static_assert(kLines * kChars % kBlock == 0);
    // The characters of the line before that a period may open with.
    static constexpr std::size_t kLastLead = kEnd == LineEnd::kCrLf ? 1 : 0;
};

// Where one character of a period comes from: a nibble of an input byte, or
// the line's framing.
struct Source {
    bool digit;
    std::size_t byte;  // of the period's input
    bool high;         // the high nibble
    char fixed;        // the character, where not a digit
};

// Character i of block k, in a period that opens kLead characters before a
// line starts: 0, or 1 to take in the end of the line before. With CR LF,
// lines start at even distances only, so from an odd address no line starts
// on a boundary, but one starts just past it.
template <LineEnd kEnd, std::size_t kLead>
constexpr Source block_source(std::size_t k, std::size_t i) {
    using P = Period<kEnd>;
    constexpr std::size_t kDigitsAt = kLinePrefixSize;
    constexpr std::size_t kEndAt = kDigitsAt + 2 * kLineBytes;
    const std::size_t at = kBlock * k + i + P::kChars - kLead;  // from the start of the line before
    const std::size_t column = at % P::kChars;
    if (column < kDigitsAt) return {false, 0, false, kLinePrefix[column]};
    if (column >= kEndAt) return {false, 0, false, column == P::kChars - 1 ? '\n' : '\r'};
    const std::size_t digit = column - kDigitsAt;
    return {true, (at / P::kChars - 1) * kLineBytes + digit / 2, digit % 2 == 1, 0};
}

// Every block lists fewer than 32 input bytes; it loads the 32 from here, a
// multiple of four within the period's input.
template <LineEnd kEnd, std::size_t kLead>
constexpr std::size_t block_load(std::size_t k) {
    using P = Period<kEnd>;
    std::size_t first = P::kBytes;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const Source s = block_source<kEnd, kLead>(k, i);
        if (s.digit && s.byte < first) first = s.byte;
    }
    first &= ~std::size_t{3};
    return first < P::kBytes - 32 ? first : P::kBytes - 32;
}

// Whether every block's input bytes lie within its load, as the kernels'
// tables take for granted.
template <LineEnd kEnd, std::size_t kLead>
constexpr bool blocks_within_loads() {
    for (std::size_t k = 0; k < Period<kEnd>::kBlocks; ++k) {
        const std::size_t load = block_load<kEnd, kLead>(k);
        for (std::size_t i = 0; i < kBlock; ++i) {
            const Source s = block_source<kEnd, kLead>(k, i);
            if (s.digit && s.byte - load >= 32) return false;
        }
    }
    return true;
}
static_assert(blocks_within_loads<LineEnd::kLf, 0>() && blocks_within_loads<LineEnd::kCrLf, 0>() &&
              blocks_within_loads<LineEnd::kCrLf, 1>());

// The digits, for four 16-byte lookups at once.
alignas(kBlock) constexpr char kBlockDigits[kBlock + 1] =
    "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// The framing characters, each at its place in a block of its own.
alignas(kBlock) constexpr char kBlockFraming[kBlock] = "\tNIBHEX\r\n";

constexpr unsigned char framing_index(char c) {
    std::size_t i = 0;
    while (kBlockFraming[i] != c) ++i;
    return static_cast<unsigned char>(kBlock + i);
}

// Where each character of each block of a period comes from, as one pick
// from 128: 0 to 31, the low nibble's digit of that byte of the block's
// 32-byte load; 32 to 63, the high nibble's; from 64, kBlockFraming's.
template <LineEnd kEnd, std::size_t kLead>
struct PermutePlan {
    using P = Period<kEnd>;
    alignas(kBlock) unsigned char code[P::kBlocks][kBlock];
    std::uint32_t loads[P::kBlocks];  // where each block's 32 input bytes start in the period's

    constexpr PermutePlan() : code{}, loads{} {
        for (std::size_t k = 0; k < P::kBlocks; ++k) {
            const std::size_t load = block_load<kEnd, kLead>(k);
            loads[k] = static_cast<std::uint32_t>(load);
            for (std::size_t i = 0; i < kBlock; ++i) {
                const Source s = block_source<kEnd, kLead>(k, i);
                code[k][i] = s.digit ? static_cast<unsigned char>(s.byte - load + (s.high ? 32 : 0))
                                     : framing_index(s.fixed);
            }
        }
    }
};

// The plan itself: data, the same in every file that reads it. Static: a
// variable template takes no internal linkage from const (GCC 16 gives one
// that is not static a global symbol, which another file could take).
template <LineEnd kEnd, std::size_t kLead>
static constexpr PermutePlan<kEnd, kLead> kPermutePlan{};

// Lists `lines` whole lines at out, as the line kernels do. From kMinLines
// up to kMaxLines (past which line_kernel lists them all): the lines up to the first that starts on a 64-byte boundary (or just
// past one) by line_kernel, then whole periods by
// Blocks::Periods<kEnd, kLead>::encode(in, periods, out) at that boundary, then the
// lines left by line_kernel again. Blocks is a type of the kernel file's
// unnamed namespace, which makes each instantiation that file's own (a
// template passed as a template argument would not: GCC gives the
// instantiations on it the same weak symbol in every file).
template <class Blocks, std::size_t kMinLines, std::size_t kMaxLines, LineEnd kEnd>
void encode_in_blocks(const unsigned char* in, std::size_t lines, char* out, LineKernel line_kernel) {
    using P = Period<kEnd>;
    static_assert(kMinLines >= 2 * P::kLines, "room for the lines before a boundary and one period");
    static_assert(kMaxLines >= kMinLines, "a range of sizes in blocks");
    if (lines < kMinLines || lines > kMaxLines) {
        line_kernel(in, lines, out, kEnd);
        return;
    }
    const auto to_boundary = static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(out) % kBlock);
    std::size_t head = 0;  // head * kChars is to_boundary + lead, modulo 64
    std::size_t lead = 0;
    if constexpr (kEnd == LineEnd::kLf) {
        head = to_boundary * 25 % 64;  // 41 * 25 = 1 (mod 64)
    } else {
        // From an odd address no line starts on a boundary: the period opens
        // one character early.
        lead = to_boundary % 2;
        head = (to_boundary + lead) / 2 * 29 % 32;  // 21 * 29 = 1 (mod 32)
        // The line end that a period opens with must be in the output.
        if (head == 0 && lead == 1) head = 32;
    }
    line_kernel(in, head, out, kEnd);
    const std::size_t periods = (lines - head) / P::kLines;
    using PeriodsFn = void (*)(const unsigned char* in, std::size_t periods, char* out);
    constexpr PeriodsFn kByLead[] = {Blocks::template Periods<kEnd, 0>::encode,
                                     Blocks::template Periods<kEnd, P::kLastLead>::encode};
    kByLead[lead](in + head * kLineBytes, periods, out + head * P::kChars - lead);
    // A period that opens with the line end before it leaves the end of its
    // own last line out: that line goes again with the rest.
    const std::size_t done = head + periods * P::kLines - lead;
    line_kernel(in + done * kLineBytes, lines - done, out + done * P::kChars, kEnd);
}

// A kernel on blocks, given the kernel file's own Blocks.
template <class Blocks, std::size_t kMinLines, std::size_t kMaxLines = SIZE_MAX>
void encode_lines_in_blocks(const unsigned char* in, std::size_t lines, char* out, LineEnd end,
                            LineKernel line_kernel) {
    if (end == LineEnd::kCrLf) {
        encode_in_blocks<Blocks, kMinLines, kMaxLines, LineEnd::kCrLf>(in, lines, out, line_kernel);
    } else {
        encode_in_blocks<Blocks, kMinLines, kMaxLines, LineEnd::kLf>(in, lines, out, line_kernel);
    }
}

}  // namespace nibhex
