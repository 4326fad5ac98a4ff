// The built program end to end on POSIX: exact listings, ignored arguments,
// streaming through pipes and terminals, and the failures of its streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "listing_reference.hpp"
#include "process_posix.hpp"

namespace nibhex::test {
namespace {

// The program under test: the built nibhex, or the one that
// NIBHEX_TEST_PROGRAM names (the memcheck run's dynamically linked twin).
const std::string kExe = [] {
    const char* program = std::getenv("NIBHEX_TEST_PROGRAM");
    return std::string(program != nullptr && *program != '\0' ? program : NIBHEX_EXE);
}();
// The same program where it honours LD_PRELOAD, as a static one does not.
const std::string kPreloadableExe = NIBHEX_PRELOADABLE_EXE;

// Whether the program is the WebAssembly build under Node.js, where WASI
// leaves out signals and Node stands between the program and its streams.
#if defined(NIBHEX_TEST_UNDER_WASI)
constexpr bool kUnderWasi = true;
#else
constexpr bool kUnderWasi = false;
#endif
const std::string kInterruptShim = NIBHEX_INTERRUPT_SHIM;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// A readable descriptor holding these bytes, from an unlinked temporary file.
Fd file_with(const std::string& bytes) {
    char path[] = "/tmp/nibhex-e2e-XXXXXX";
    Fd fd(mkostemp(path, O_CLOEXEC));
    unlink(path);
    EXPECT_TRUE(write_all(fd.get(), bytes.data(), bytes.size()));
    lseek(fd.get(), 0, SEEK_SET);
    return fd;
}

Fd open_path(const char* path, int flags) { return Fd(open(path, flags | O_CLOEXEC)); }

// Runs the program with the input from a file and the output captured.
Outcome run_on_file(const std::string& input, const std::vector<std::string>& args = {}) {
    Fd in = file_with(input);
    Streams s;
    s.in = in.get();
    int out = -1, err = -1;
    const pid_t pid = spawn(kExe, args, s, &out, &err);
    return finish(pid, out, err);
}

// Runs the program with the input written into a pipe by another thread.
Outcome run_on_pipe(const std::string& input) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return {};
    Fd read_end(p[0]), write_end(p[1]);
    Streams s;
    s.in = read_end.get();
    int out = -1, err = -1;
    const pid_t pid = spawn(kExe, {}, s, &out, &err);
    read_end.reset();
    std::thread feeder([&] {
        write_all(write_end.get(), input.data(), input.size());  // checked by the listing
        write_end.reset();
    });
    Outcome r = finish(pid, out, err);
    feeder.join();
    return r;
}

void expect_clean_success(const Outcome& r) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.timed_out);
}

TEST(Listing, ExactOutputForSmallInputs) {
    const struct {
        std::string input, listing;
    } cases[] = {
        {"", ""},
        {"Hi\n", "\tNIBHEX\t8496A0\n"},
        {"0123456789ABCDEF", "\tNIBHEX\t03132333435363738393142434445464\n"},
        {"0123456789ABCDEFG", "\tNIBHEX\t03132333435363738393142434445464\n\tNIBHEX\t74\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run_on_file(c.input);
        expect_clean_success(r);
        EXPECT_EQ(r.out, c.listing) << "input " << c.input;
    }
}

// Arguments change nothing but a line on standard error, once however many.
TEST(Listing, ArgumentsAreIgnoredAndSaidToBe) {
    const std::string input = "Hi\n";
    const std::vector<std::vector<std::string>> arg_lists = {
        {"--help"}, {"-x"}, {"--version"}, {"/etc/passwd"}, {"no-such-file"}, {"-", "--", ""}};
    for (const auto& args : arg_lists) {
        const Outcome r = run_on_file(input, args);
        EXPECT_EQ(r.exit_code, 0) << "first argument " << args[0];
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.err, "nibhex: arguments are ignored: the input is read from standard input\n")
            << "first argument " << args[0];
        EXPECT_EQ(r.out, "\tNIBHEX\t8496A0\n") << "first argument " << args[0];
    }
}

class LengthClasses : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LengthClasses, FileAndPipeGiveTheDefinedListing) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    const std::string input = random_bytes(rng, GetParam());
    const std::string want = reference_listing(input);
    const Outcome from_file = run_on_file(input);
    expect_clean_success(from_file);
    EXPECT_TRUE(from_file.out == want) << "from a file, length " << GetParam();
    const Outcome from_pipe = run_on_pipe(input);
    expect_clean_success(from_pipe);
    EXPECT_TRUE(from_pipe.out == want) << "from a pipe, length " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Listing, LengthClasses,
                         ::testing::Values(0, 1, 15, 16, 17, 31, 32, 33, 4095, 4096, 4097, 65535, 65536, 65537,
                                           (1U << 20) + 12345, (3U << 20) + 7));

// Failures of the standard streams: each ends the run with one line on
// standard error and status 1, after listing whatever could be listed.
enum class Input { kSmallFile, kEndless, kClosed, kDirectory, kErrorAfter100Bytes };
enum class Output { kCapture, kFull, kClosed, kSharedWithErrors, kFileFullBeforeLastLineEnd };

struct Failure {
    const char* name;
    Input in;
    Output out;
    std::string listing;
    std::string err;
    std::string err_under_wasi = {};           // where WASI reports the failure otherwise
    const char* not_under_wasi = nullptr;      // why the case cannot arise under Node.js
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class StreamFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(StreamFailures, ReportOneLineAndExitOne) {
    const Failure& f = GetParam();
    if (kUnderWasi && f.not_under_wasi != nullptr) GTEST_SKIP() << "not under WASI: " << f.not_under_wasi;
    Fd in;
    void* mapping = MAP_FAILED;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    switch (f.in) {
        case Input::kSmallFile: in = file_with("Hi\n"); break;
        case Input::kEndless: in = open_path("/dev/zero", O_RDONLY); break;
        case Input::kClosed: break;
        case Input::kDirectory: in = open_path("/", O_RDONLY | O_DIRECTORY); break;
        case Input::kErrorAfter100Bytes: {
            // Our own memory through /proc/self/mem: 100 known bytes at the end of
            // a page, then an unmapped page, whose read fails with EIO.
            mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(mapping, MAP_FAILED);
            char* first = static_cast<char*>(mapping);
            munmap(first + page, page);
            std::memset(first + page - 100, 'Z', 100);
            in = open_path("/proc/self/mem", O_RDONLY);
            ASSERT_EQ(lseek(in.get(), reinterpret_cast<off_t>(first + page - 100), SEEK_SET),
                      reinterpret_cast<off_t>(first + page - 100));
            break;
        }
    }
    Fd out;
    Streams s;
    s.in = in.get();
    if (f.out == Output::kFull) {
        out = open_path("/dev/full", O_WRONLY);
        s.out = out.get();
    } else if (f.out == Output::kClosed) {
        s.out = -1;
    } else if (f.out == Output::kSharedWithErrors) {
        s.errors_to_out = true;  // as with 2>&1: the order of listing and message shows
    } else if (f.out == Output::kFileFullBeforeLastLineEnd) {
        // Room for everything but the line end that closes the last,
        // partial line: only the program's very last write fails.
        out = file_with("");
        s.out = out.get();
        s.file_size_limit = static_cast<long long>(f.listing.size());
    }
    int out_pipe = -1, err_pipe = -1;
    const pid_t pid = spawn(kExe, {}, s, &out_pipe, &err_pipe);
    const Outcome r = finish(pid, out_pipe, err_pipe, std::chrono::seconds(30));
    if (mapping != MAP_FAILED) munmap(mapping, page);

    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    const bool own_wasi_text = kUnderWasi && !f.err_under_wasi.empty();
    EXPECT_EQ(r.err, own_wasi_text && !f.err.empty() ? f.err_under_wasi : f.err);
    if (f.out == Output::kFileFullBeforeLastLineEnd) {
        std::string written(f.listing.size() + 1, '\0');
        written.resize(static_cast<std::size_t>(std::max<ssize_t>(0, pread(out.get(), written.data(), written.size(), 0))));
        EXPECT_EQ(written, f.listing);
    } else if (own_wasi_text && f.err.empty()) {
        EXPECT_EQ(r.out, f.err_under_wasi);  // the message came on standard output
    } else {
        EXPECT_EQ(r.out, f.listing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stream, StreamFailures,
    ::testing::Values(
        Failure{"OutputToDevFull", Input::kSmallFile, Output::kFull, "", "nibhex: write error: No space left on device\n"},
        Failure{"EndlessInputToDevFull", Input::kEndless, Output::kFull, "",
                "nibhex: write error: No space left on device\n"},
        Failure{"LastLineEndCannotBeWritten", Input::kSmallFile, Output::kFileFullBeforeLastLineEnd,
                "\tNIBHEX\t8496A0", "nibhex: write error: File too large\n"},
        Failure{"OutputClosed", Input::kSmallFile, Output::kClosed, "", "nibhex: write error: Bad file descriptor\n", {},
                "Node.js opens /dev/null for a closed standard stream before the program starts"},
        Failure{"InputClosed", Input::kClosed, Output::kCapture, "", "nibhex: read error: Bad file descriptor\n", {},
                "Node.js opens /dev/null for a closed standard stream before the program starts"},
        // Node.js gives the program no right to read a directory: the same message all the same.
        Failure{"InputIsADirectory", Input::kDirectory, Output::kCapture, "", "nibhex: read error: Is a directory\n"},
        // wasi-libc's text for EIO is "I/O error".
        Failure{"ReadErrorPartWay", Input::kErrorAfter100Bytes, Output::kCapture, reference_listing(std::string(100, 'Z')),
                "nibhex: read error: Input/output error\n", "nibhex: read error: I/O error\n"},
        // The listing and its closed line come first, then the message.
        Failure{"ReadErrorPartWayOnOneStream", Input::kErrorAfter100Bytes, Output::kSharedWithErrors,
                reference_listing(std::string(100, 'Z')) + "nibhex: read error: Input/output error\n", "",
                reference_listing(std::string(100, 'Z')) + "nibhex: read error: I/O error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults of a long stream through pipes that must cost nothing: signals that
// interrupt reads and writes, partial writes to a slow non-blocking reader,
// and a non-blocking input that often has nothing ready. Not a byte may be
// lost or doubled, and nothing is reported.
struct StreamFault {
    const char* name;
    std::size_t length;
    bool signals;          // SIGUSR1, with a handler that does not restart calls, sent all along
    bool nonblocking_in;   // standard input left non-blocking by its writer
    bool slow_writer;      // input arrives in small pieces with pauses
    bool nonblocking_out;  // standard output left non-blocking by its reader
    bool slow_reader;      // output is taken in small pieces with pauses
};

void PrintTo(const StreamFault& f, std::ostream* os) { *os << f.name; }

class StreamFaults : public ::testing::TestWithParam<StreamFault> {};

TEST_P(StreamFaults, LoseAndDoubleNothing) {
    const StreamFault& f = GetParam();
    if (kUnderWasi && f.signals) GTEST_SKIP() << "not under WASI: it has no signals, so the program has no handler";
    std::mt19937 rng(7);
    // Under a wrapper (valgrind, an emulator) the program is many times
    // slower: a shorter stream.
    const std::size_t length = wrapped() ? std::min(f.length, std::size_t{1} << 20) : f.length;
    const std::string input = random_bytes(rng, length);
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    Fd in_read(in_pipe[0]), in_write(in_pipe[1]), out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (f.nonblocking_in) fcntl(in_read.get(), F_SETFL, fcntl(in_read.get(), F_GETFL) | O_NONBLOCK);
    if (f.nonblocking_out) fcntl(out_write.get(), F_SETFL, fcntl(out_write.get(), F_GETFL) | O_NONBLOCK);

    Streams s;
    s.in = in_read.get();
    s.out = out_write.get();
    if (f.signals) s.env = {"LD_PRELOAD=" + kInterruptShim, "ASAN_OPTIONS=verify_asan_link_order=0"};
    int unused = -1, err = -1;
    const pid_t pid = spawn(f.signals ? kPreloadableExe : kExe, {}, s, &unused, &err);
    in_read.reset();
    out_write.reset();

    std::thread feeder([&] {
        const std::size_t piece = f.slow_writer ? 1000 : 65536;
        for (std::size_t i = 0; i < input.size(); i += piece) {
            if (!write_all(in_write.get(), input.data() + i, std::min(piece, input.size() - i))) break;
            if (f.slow_writer) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        in_write.reset();
    });
    // The signals keep pace with the program, not with the clock: at most one
    // for each kOutputPerSignal characters it has written, and one each time
    // the signaller wakes. A clock's pace is the machine's (how soon a sleep
    // ends), and a program slowed by valgrind could spend all its time on
    // signals that come faster than it handles them. The first signal waits
    // for output, which there is once the shim's handler is in place.
    constexpr std::size_t kOutputPerSignal = 1024;
    Watch watch;
    std::size_t signals_sent = 0;
    std::thread signaller([&] {
        while (f.signals && !watch.reaped()) {
            if (watch.out_bytes >= (signals_sent + 1) * kOutputPerSignal) {
                if (!watch.signal(pid, SIGUSR1)) break;
                ++signals_sent;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    Pace pace;
    if (f.slow_reader) pace = {4096, std::chrono::microseconds(100)};
    const Outcome r = finish(pid, out_read.release(), err, std::chrono::seconds(120), pace, &watch);
    feeder.join();
    signaller.join();

    // Signals came while the program ran: hundreds or thousands, as a rule,
    // but how many the fast stream meets under valgrind hangs on how soon the
    // signaller wakes (18 of 2,600 at the fewest seen).
    if (f.signals) {
        EXPECT_GT(signals_sent, 0U);
    }
    expect_clean_success(r);
    EXPECT_EQ(r.out.size(), reference_listing(input).size());
    EXPECT_TRUE(r.out == reference_listing(input));
}

INSTANTIATE_TEST_SUITE_P(
    Stream, StreamFaults,
    ::testing::Values(
        StreamFault{"SignalsDuringAFastStream", 32 << 20, true, false, false, false, false},
        StreamFault{"SignalsWhileWaitingOnBothEnds", 1 << 20, true, false, true, false, true},
        StreamFault{"PartialWritesToASlowNonBlockingReader", 1 << 20, false, false, false, true, true},
        StreamFault{"NonBlockingInputFromASlowWriter", 1 << 20, false, true, true, false, false},
        StreamFault{"EverythingAtOnce", 1 << 20, true, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads from the descriptor until `want` has arrived in full, or the time is up.
std::string read_until(int fd, const std::string& want, std::chrono::seconds limit) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < want.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, std::min(sizeof buf, want.size() - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// User and system CPU time that a process has used so far, in seconds, from
// /proc/<pid>/stat (fields 14 and 15, in clock ticks).
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t name_end = text.rfind(')');  // the command name may hold spaces
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(text.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    long long user = -1, system = -1;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A program waiting on a non-blocking stream that is not ready must sleep in
// poll, not retry at once: over a second of idle stream it may use a little
// CPU time, while one that spins uses most of the second, however busy the
// machine.
enum class IdleEnd { kInput, kOutput };

void PrintTo(IdleEnd end, std::ostream* os) { *os << (end == IdleEnd::kInput ? "idle input" : "idle output"); }

class WaitingOnAStream : public ::testing::TestWithParam<IdleEnd> {};

TEST_P(WaitingOnAStream, UsesNoCpuWhileIdle) {
    const bool idle_input = GetParam() == IdleEnd::kInput;
    std::mt19937 rng(8);
    // Idle output: a listing far larger than the pipe, so that the program
    // fills the pipe and then has to wait for its reader.
    const std::string input = idle_input ? "Hi" : random_bytes(rng, 4U << 20);
    int in_pipe[2], out_pipe[2];
    ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    Fd in_read(in_pipe[0]), in_write(in_pipe[1]), out_read(out_pipe[0]), out_write(out_pipe[1]);
    Fd in_file;
    Streams s;
    if (idle_input) {
        fcntl(in_read.get(), F_SETFL, fcntl(in_read.get(), F_GETFL) | O_NONBLOCK);
        s.in = in_read.get();
    } else {
        fcntl(out_write.get(), F_SETFL, fcntl(out_write.get(), F_GETFL) | O_NONBLOCK);
        in_file = file_with(input);
        s.in = in_file.get();
    }
    s.out = out_write.get();
    int unused = -1, err = -1;
    const pid_t pid = spawn(kExe, {}, s, &unused, &err);
    in_read.reset();
    out_write.reset();

    // Wait until the program is known to be waiting: its first line is out,
    // or the output pipe has stopped filling.
    if (idle_input) {
        ASSERT_TRUE(write_all(in_write.get(), input.data(), input.size()));
        EXPECT_EQ(read_until(out_read.get(), "\tNIBHEX\t8496", std::chrono::seconds(60)), "\tNIBHEX\t8496");
    } else {
        int queued = -1, before = -2;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((queued <= 0 || queued != before) && std::chrono::steady_clock::now() < deadline) {
            before = queued;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ioctl(out_read.get(), FIONREAD, &queued);
        }
        EXPECT_GT(queued, 0);
    }
    const double cpu_before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu_idle = cpu_seconds(pid) - cpu_before;
    ASSERT_GE(cpu_before, 0);

    in_write.reset();
    const Outcome r = finish(pid, out_read.release(), err, std::chrono::seconds(120));
    expect_clean_success(r);
    EXPECT_TRUE(r.out == (idle_input ? std::string("\n") : reference_listing(input)));
    EXPECT_LT(cpu_idle, 0.25) << "CPU seconds used during one idle second";
}

INSTANTIATE_TEST_SUITE_P(Stream, WaitingOnAStream, ::testing::Values(IdleEnd::kInput, IdleEnd::kOutput),
                         [](const auto& info) { return info.param == IdleEnd::kInput ? "Input" : "Output"; });

// When the reader of its output goes away, the program ends at once, as other
// filters do: by SIGPIPE, or by a write error when SIGPIPE is ignored.
TEST(Stream, ReaderGoingAwayStopsEndlessInput) {
    for (const bool ignore_sigpipe : {false, true}) {
        Fd zero = open_path("/dev/zero", O_RDONLY);
        Streams s;
        s.in = zero.get();
        s.ignore_sigpipe = ignore_sigpipe;
        int out = -1, err = -1;
        const pid_t pid = spawn(kExe, {}, s, &out, &err);
        const std::string some = "\tNIBHEX\t00000000";
        EXPECT_EQ(read_until(out, some, std::chrono::seconds(30)), some);
        close(out);
        const Outcome r = finish(pid, -1, err, std::chrono::seconds(30));
        EXPECT_FALSE(r.timed_out);
        // WASI has no SIGPIPE: the program ends as quietly as the signal would
        // end it, with the status a shell would report, whatever the disposition.
        if (kUnderWasi) {
            EXPECT_EQ(r.exit_code, 128 + SIGPIPE);
            EXPECT_EQ(r.err, "");
        } else if (ignore_sigpipe) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.err, "nibhex: write error: Broken pipe\n");
        } else {
            EXPECT_EQ(r.signal, SIGPIPE);
            EXPECT_EQ(r.err, "");
        }
    }
}

// Output keeps step with input: each piece of input is listed while the input
// is still open, whether the output is a pipe or a terminal.
TEST(Stream, OutputKeepsStepWithInput) {
    for (const bool to_terminal : {false, true}) {
        int p[2];
        ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
        Fd in_read(p[0]), in_write(p[1]);
        Fd terminal, terminal_side;
        Streams s;
        s.in = in_read.get();
        if (to_terminal) {
            terminal.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            ASSERT_GE(terminal.get(), 0);
            ASSERT_EQ(grantpt(terminal.get()), 0);
            ASSERT_EQ(unlockpt(terminal.get()), 0);
            terminal_side = open_path(ptsname(terminal.get()), O_RDWR | O_NOCTTY);
            termios raw{};
            tcgetattr(terminal_side.get(), &raw);
            cfmakeraw(&raw);  // no newline translation: the bytes arrive as written
            tcsetattr(terminal_side.get(), TCSANOW, &raw);
            s.out = terminal_side.get();
        }
        int out = -1, err = -1;
        const pid_t pid = spawn(kExe, {}, s, &out, &err);
        in_read.reset();
        terminal_side.reset();
        const int listing_fd = to_terminal ? terminal.get() : out;

        EXPECT_TRUE(write_all(in_write.get(), "Hi", 2));
        EXPECT_EQ(read_until(listing_fd, "\tNIBHEX\t8496", std::chrono::seconds(20)), "\tNIBHEX\t8496")
            << (to_terminal ? "terminal" : "pipe");
        EXPECT_TRUE(write_all(in_write.get(), "\n23456789ABCDEFG", 16));
        const std::string rest = "A023334353637383931424344454\n\tNIBHEX\t6474";
        EXPECT_EQ(read_until(listing_fd, rest, std::chrono::seconds(20)), rest) << (to_terminal ? "terminal" : "pipe");
        in_write.reset();
        EXPECT_EQ(read_until(listing_fd, "\n", std::chrono::seconds(20)), "\n");

        const Outcome r = finish(pid, to_terminal ? -1 : out, err);
        expect_clean_success(r);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace nibhex::test
