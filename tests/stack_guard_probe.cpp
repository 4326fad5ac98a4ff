// The program's platform code with a main of its own: prints the stack
// protector's canary as it is when main runs, or, given "overrun", overruns
// a buffer on its stack, which the canary must catch.
#include <cstdio>
#include <cstring>

extern "C" void* __stack_chk_guard;  // NOLINT(bugprone-reserved-identifier): the compiler's name

namespace {

__attribute__((noinline)) void overrun(std::size_t n) {
    char buf[16];
    volatile char* p = buf;  // hidden from the compiler's bounds checks
    for (std::size_t i = 0; i < n; ++i) p[i] = 'x';
    std::printf("%c\n", buf[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "overrun") == 0) {
        overrun(64);
        return 0;
    }
    std::printf("%p\n", __stack_chk_guard);
}
