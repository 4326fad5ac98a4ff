// Two threads make the library's first calls at once, then many threads list
// at once, each with its own encoder. Built with
// ThreadSanitizer, which fails the run on any data race; each listing must
// also be right. Exits 0 when all is well.
#include <nibhex.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "listing_reference.hpp"

namespace {

// Two threads make the library's first two calls at once: the first use,
// where the CPU's features are read and the kernel chosen, is met by both.
// With two, ThreadSanitizer's memory of each word keeps both threads'
// accesses, so an unguarded cache shows as a race in every run, not now and
// then as with many threads.
void first_uses_overlap() {
    std::atomic<int> waiting{2};
    auto first_use = [&waiting] {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        char out[16];
        std::size_t written = 0;
        nibhex_encode("A", 1, NIBHEX_LF, out, sizeof out, &written);
    };
    std::thread a(first_use);
    std::thread b(first_use);
    a.join();
    b.join();
}

}  // namespace

int main() {
    first_uses_overlap();
    constexpr int kThreads = 8;
    std::vector<std::string> inputs;
    std::mt19937 rng(8);
    for (int t = 0; t < kThreads; ++t) inputs.push_back(nibhex::test::random_bytes(rng, 1000 + 4099 * t));
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string& in = inputs[static_cast<std::size_t>(t)];
            const nibhex_line_end end = t % 2 == 0 ? NIBHEX_LF : NIBHEX_CRLF;
            // All start together, so that the first calls overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            nibhex_encoder encoder;
            nibhex_encoder_init(&encoder, end);
            std::string listing(in.size() * 3 + 64, '\0');
            std::size_t read = 0;
            std::size_t written = 0;
            std::size_t tail = 0;
            if (nibhex_encoder_encode(&encoder, in.data(), in.size(), &read, listing.data(), listing.size(),
                                      &written) != NIBHEX_OK ||
                nibhex_encoder_finish(&encoder, listing.data() + written, 2, &tail) != NIBHEX_OK) {
                wrong.fetch_add(1);
                return;
            }
            listing.resize(written + tail);
            if (listing != nibhex::test::reference_listing(in, end == NIBHEX_CRLF ? "\r\n" : "\n")) wrong.fetch_add(1);
        });
    }
    for (std::thread& t : threads) t.join();
    std::printf("%d threads, %d wrong listings\n", kThreads, wrong.load());
    return wrong.load() == 0 ? 0 : 1;
}
