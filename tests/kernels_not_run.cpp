// Prints the line that names the library's kernels that the tests could not
// run on this CPU, for want of its instructions (scripts/test.sh's summary).
#include <cstdio>

#include "kernels/test_kernels.hpp"

int main() {
    const std::string line = nibhex::test::kernels_not_run_line(nibhex::test::tested_features());
    return std::puts(line.c_str()) < 0 ? 1 : 0;
}
