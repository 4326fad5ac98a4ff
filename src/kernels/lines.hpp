// The line loop of the vector kernels, written once.
//
// Every vector kernel lists a line as its 32 digits at the line's start plus
// the prefix, and then one 16-byte store, the joint, of that line's end and
// the next line's prefix; the next line's digits overwrite the bytes past
// them. So only the first line's prefix and the last line's end are written
// alone. Lines go in groups, as many as the instruction set's registers make
// cheap, while a line follows the group, so that the joint after it stays in
// the output; then one at a time, then the last.
//
// Nothing here uses an instruction set: the loop is instantiated for the
// kernel file that includes it, on a type of that file's unnamed namespace
// (as blocks.hpp's driver is), which makes each copy that file's own: no copy
// compiled for one instruction set can stand in for another's. (A type, not
// a template passed as a template argument: GCC gives an instantiation on a
// template of an unnamed namespace the same weak symbol in every file, and
// the linker keeps one of them.)
// For the same reason it calls no inline function of the shared headers,
// which a file could compile out of line with its own instructions.
#pragma once

#include <cstddef>
#include <type_traits>

#include "kernels.hpp"

namespace nibhex {

// Where a line's end goes: after the prefix and the digits.
constexpr std::size_t kLineEndAt = kLinePrefixSize + 2 * kLineBytes;

// A line's end and the next line's prefix, for one 16-byte store; the bytes
// past them are overwritten by the next line's digits.
alignas(16) constexpr unsigned char kJointLf[16] = {'\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t'};
alignas(16) constexpr unsigned char kJointCrLf[16] = {'\r', '\n', '\t', 'N', 'I', 'B', 'H', 'E', 'X', '\t'};

// A line's characters, as a constant for the kernel files: LineChars<kEnd>::value.
template <LineEnd kEnd>
using LineChars = std::integral_constant<std::size_t, line_chars(kEnd)>;

template <LineEnd kEnd>
constexpr const unsigned char* joint_chars() {
    // (constant in each instance, as a template's parameter is)
    // cppcheck-suppress knownConditionTrueFalse
    return kEnd == LineEnd::kCrLf ? kJointCrLf : kJointLf;
}

// The line end of a kernel file's Lines<kEnd>.
template <class Lines>
struct LineEndOf;
template <template <LineEnd> class Lines, LineEnd kEnd>
struct LineEndOf<Lines<kEnd>> : std::integral_constant<LineEnd, kEnd> {};

// Lists `lines` (at least one) whole lines at out. Lines, the kernel file's
// own Lines<kEnd> for one line end, holds the vectors it needs, made once a
// call, and:
//   kGroup               lines a turn of the main loop;
//   group(in, out)       kGroup lines, each with its digits and the joint;
//   digits(in, out)      one line's 32 digits, at out + kLinePrefixSize;
//   joint(at)            the joint's 16 bytes at `at`.
template <class Lines>
void encode_line_loop(const unsigned char* in, std::size_t lines, char* out) {
    constexpr std::size_t kChars = LineChars<LineEndOf<Lines>::value>::value;
    constexpr std::size_t kGroup = Lines::kGroup;
    const Lines ops{};
    __builtin_memcpy(out, kLinePrefix, kLinePrefixSize);
    const unsigned char* const last_line = in + (lines - 1) * kLineBytes;
    for (; in + kGroup * kLineBytes <= last_line; in += kGroup * kLineBytes, out += kGroup * kChars) {
        ops.group(in, out);
    }
    for (; in < last_line; in += kLineBytes, out += kChars) {
        ops.digits(in, out);
        ops.joint(out + kLineEndAt);
    }
    ops.digits(in, out);
    char* line_end = out + kLineEndAt;
    if constexpr (LineEndOf<Lines>::value == LineEnd::kCrLf) *line_end++ = '\r';
    *line_end = '\n';
}

// A line kernel on the kernel file's own Lines<LineEnd::kLf> and
// Lines<LineEnd::kCrLf>.
template <class LfLines, class CrLfLines>
void encode_lines_in_loop(const unsigned char* in, std::size_t lines, char* out, LineEnd end) {
    static_assert(LineEndOf<LfLines>::value == LineEnd::kLf && LineEndOf<CrLfLines>::value == LineEnd::kCrLf);
    if (lines == 0) return;
    if (end == LineEnd::kCrLf) {
        encode_line_loop<CrLfLines>(in, lines, out);
    } else {
        encode_line_loop<LfLines>(in, lines, out);
    }
}

}  // namespace nibhex
