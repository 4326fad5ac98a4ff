// Line kernels: encoders of whole 16-byte lines, one per instruction set.
//
// The scalar kernel follows the digit rule literally and is the reference
// that every other kernel is tested against. The encoder hands kernels whole
// lines only; it keeps the column count and handles partial lines itself.
#pragma once

#include <cstddef>
#include <span>

namespace nibhex {

// Not inline: each file has its own copy of these, so the library exports
// none of them, whatever a build's options (ASan makes inline ones global).
constexpr std::size_t kLineBytes = 16;       // input bytes per full line
constexpr char kLinePrefix[] = "\tNIBHEX\t";  // leads every line
constexpr std::size_t kLinePrefixSize = sizeof kLinePrefix - 1;

// What closes each line: a newline alone, or carriage return and newline, as
// Windows text files have it. Its value is its length in characters.
enum class LineEnd : unsigned char { kLf = 1, kCrLf = 2 };

#if defined(_WIN32)
constexpr LineEnd kPlatformLineEnd = LineEnd::kCrLf;
#else
constexpr LineEnd kPlatformLineEnd = LineEnd::kLf;
#endif

constexpr std::size_t line_end_size(LineEnd end) { return static_cast<std::size_t>(end); }

// Writes the line end at out; returns its length.
inline std::size_t put_line_end(LineEnd end, char* out) {
    if (end == LineEnd::kCrLf) *out++ = '\r';
    *out = '\n';
    return line_end_size(end);
}

// Characters of one full line: prefix, two digits per byte, line end.
constexpr std::size_t line_chars(LineEnd end) { return kLinePrefixSize + 2 * kLineBytes + line_end_size(end); }

// The character for a nibble n (0 to 15): code 30h + n, and 7 more past '9',
// so that 10 to 15 give 'A' to 'F'.
constexpr char nibble_digit(unsigned n) {
    unsigned code = 0x30 + n;
    if (code > 0x39) code += 7;
    return static_cast<char>(code);
}

// Writes `lines` complete listing lines (prefix, 32 digits, line end) for the
// 16 * lines bytes at in, to exactly the lines * line_chars(end) characters at
// out. Reads and writes nothing outside those ranges; lines may be 0.
using LineKernel = void (*)(const unsigned char* in, std::size_t lines, char* out, LineEnd end);

// CPU features a kernel may need, as bits.
enum CpuFeature : unsigned {
    kCpuSse2 = 1U << 0,
    kCpuAvx2 = 1U << 1,       // with the OS saving the YMM registers
    kCpuAvx512Bw = 1U << 2,   // AVX-512 F and BW, with the OS saving the ZMM state
    kCpuAvx512Vbmi = 1U << 3, // VBMI: Ice Lake, Zen 4 and later
    // Not an instruction set: the CPUs on which AVX2 blocks were measured
    // faster than AVX2 lines (dispatch.cpp).
    kCpuAvx2BlocksPay = 1U << 4,
};

struct Kernel {
    const char* name;
    LineKernel encode;
    unsigned needs;   // CpuFeature bits: what it runs on
    unsigned prefer;  // and what else a CPU needs for it to be the first choice
};

// The features of the CPU this process runs on, detected on the first call.
unsigned cpu_features();

#if defined(NIBHEX_HAVE_X86_KERNELS)
// What CPUID and XGETBV report, as far as the kernel choice needs it.
struct CpuidWords {
    unsigned max_leaf;         // highest basic CPUID leaf
    unsigned leaf1_ecx;        // leaf 1: OSXSAVE, AVX
    unsigned leaf1_edx;        // leaf 1: SSE2
    unsigned leaf7_ebx;        // leaf 7, subleaf 0: AVX2, AVX-512 F and BW; 0 if max_leaf < 7
    unsigned leaf7_ecx;        // leaf 7, subleaf 0: AVX-512 VBMI; 0 if max_leaf < 7
    unsigned long long xcr0;   // the OS's state-save mask; 0 unless OSXSAVE is set
    unsigned vendor[3];        // leaf 0's EBX, EDX, ECX: "GenuineIntel", "AuthenticAMD"
    unsigned leaf1_eax;        // leaf 1: family, model and stepping
};

// What one CPUID leaf returns.
struct CpuidLeaf {
    unsigned eax, ebx, ecx, edx;
};

// The instructions that the detection reads: the CPU's own, or in the tests
// recorded CPUs'.
struct CpuidReader {
    CpuidLeaf (*cpuid)(unsigned leaf, unsigned subleaf);
    unsigned long long (*xcr0)();  // XGETBV 0
};

// The words that the kernel choice needs, read through `reader`: no leaf past
// the highest basic one, and XCR0 only where OSXSAVE says that XGETBV works.
CpuidWords read_cpuid_words(const CpuidReader& reader);

// The CpuFeature bits that these words allow: an instruction set counts only
// if the CPU has it and the OS saves the registers it uses; and
// kCpuAvx2BlocksPay for the CPUs that it names.
unsigned features_from_cpuid(const CpuidWords& words);
#endif

// Every kernel built into this program, fastest first; the last is the scalar
// one, which needs nothing.
std::span<const Kernel> all_kernels();

// Whether `features` (CpuFeature bits) hold everything the kernel needs.
constexpr bool kernel_runs_with(const Kernel& kernel, unsigned features) {
    return (features & kernel.needs) == kernel.needs;
}

// Whether this CPU has everything the kernel needs.
bool kernel_supported(const Kernel& kernel);

// The first kernel in all_kernels() whose needs and preferences are all in
// `features` (CpuFeature bits); the scalar kernel when nothing more is there.
const Kernel& choose_kernel(unsigned features);

// choose_kernel(cpu_features()), chosen on the first call: the kernel that
// the encoder uses.
const Kernel& best_kernel();

void encode_lines_scalar(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
#if defined(NIBHEX_HAVE_X86_KERNELS)
void encode_lines_sse2(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
void encode_lines_avx2(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
// AVX2 lines, and inputs from 4 KiB to 1 MiB in AVX2 blocks.
void encode_lines_avx2_blocks(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
// AVX2 lines, and large inputs in AVX-512 BW blocks.
void encode_lines_avx512bw(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
// A 512-bit line loop, and large inputs in AVX-512 VBMI blocks.
void encode_lines_avx512vbmi(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
#endif
#if defined(NIBHEX_HAVE_NEON_KERNEL)
void encode_lines_neon(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
#endif
#if defined(NIBHEX_HAVE_SIMD128_KERNEL)
void encode_lines_simd128(const unsigned char* in, std::size_t lines, char* out, LineEnd end);
#endif

}  // namespace nibhex
