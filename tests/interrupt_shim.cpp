// Preloaded into the program under test: gives SIGUSR1 a handler without
// SA_RESTART, so that each SIGUSR1 the test sends interrupts a blocked read
// or write (EINTR) or cuts a write short, as a real signal handler would.
#include <signal.h>

namespace {

void ignore_signal(int) {}

__attribute__((constructor)) void install_handler() {
    struct sigaction sa {};
    sa.sa_handler = ignore_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, nullptr);
}

}  // namespace
