// The built Windows program end to end: every byte listed in binary, CR LF,
// lone CR and Ctrl-Z included, from a file and from a pipe, with CR LF line
// ends in the listing; the cmd.exe recipes users are given; arguments
// ignored; failures of its streams.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "listing_reference.hpp"

namespace nibhex::test {
namespace {

const char* const kExe = NIBHEX_EXE;

struct Outcome {
    std::string out, err;
    DWORD exit_code = 0xFFFFFFFF;
};

enum class Input { kFile, kPipe, kNone };
enum class Output { kCapture, kClosedPipe, kNonBlockingPipe, kReadOnlyFile, kNone };

std::string read_file(const std::string& path) {
    std::string s;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return s;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) s.append(buf, got);
    CloseHandle(h);
    return s;
}

HANDLE create_inheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void write_file(const std::string& path, const std::string& bytes) {
    HANDLE h = create_inheritable(path, GENERIC_WRITE, CREATE_ALWAYS);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

// Starts a process. Under Wine in an emulator, a new process now and then
// dies before its first instruction of its own (Wine then reports
// ERROR_INTERNAL_ERROR, with no exit status): nothing of the program has
// run, so it is started again, twice at most, and said to have been.
// *attempts, where given, says how many starts it took.
BOOL start_process(const char* exe, std::string& command_line, BOOL inherit, STARTUPINFOA& si,
                   PROCESS_INFORMATION& pi, int* attempts = nullptr) {
    for (int attempt = 1;; ++attempt) {
        if (attempts != nullptr) *attempts = attempt;
        if (CreateProcessA(exe, command_line.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &si, &pi)) {
            return TRUE;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            SetLastError(error);
            return FALSE;
        }
        std::fprintf(stderr, "%s died before it started (error %lu): starting it again\n", command_line.c_str(),
                     static_cast<unsigned long>(error));
    }
}

// Runs the program (or another exe) with the input from a file, from a pipe
// fed by another thread, or with no standard input at all; errors go to a
// file, and output to a file, a closed pipe, a non-blocking pipe that
// another thread reads slowly, a file open only for reading, or nowhere.
Outcome run(const std::string& input, Input how, const std::string& args = "", Output out = Output::kCapture,
            const char* exe = kExe) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string in_path = name + ".in", out_path = name + ".out", err_path = name + ".err";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_handle = INVALID_HANDLE_VALUE, feed = INVALID_HANDLE_VALUE;
    if (how == Input::kFile) {
        write_file(in_path, input);
        in_handle = create_inheritable(in_path, GENERIC_READ, OPEN_EXISTING);
    } else if (how == Input::kPipe) {
        CreatePipe(&in_handle, &feed, &sa, 0);
        SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
    }
    HANDLE out_handle = INVALID_HANDLE_VALUE, drain = INVALID_HANDLE_VALUE;
    if (out == Output::kCapture) {
        out_handle = create_inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    } else if (out == Output::kReadOnlyFile) {
        out_handle = create_inheritable(out_path, GENERIC_READ, CREATE_ALWAYS);
    } else if (out == Output::kNone) {
        out_handle = nullptr;
    } else if (out == Output::kClosedPipe) {
        HANDLE reader = INVALID_HANDLE_VALUE;
        CreatePipe(&reader, &out_handle, &sa, 0);
        CloseHandle(reader);  // nobody will read: every write fails
    } else {
        // A small pipe that does not wait: a write takes what fits, often
        // part of a piece, and nothing at all while the pipe is full.
        CreatePipe(&drain, &out_handle, &sa, 4096);
        SetHandleInformation(drain, HANDLE_FLAG_INHERIT, 0);
        DWORD mode = PIPE_NOWAIT;
        if (!SetNamedPipeHandleState(out_handle, &mode, nullptr, nullptr)) {
            ADD_FAILURE() << "cannot make the pipe non-blocking: error " << GetLastError();
        }
    }
    HANDLE err_handle = create_inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_handle;
    si.hStdOutput = out_handle;
    si.hStdError = err_handle;
    PROCESS_INFORMATION pi{};
    std::string command_line = std::string("\"") + exe + "\" " + args;
    Outcome r;
    const BOOL started = start_process(exe, command_line, TRUE, si, pi);
    if (in_handle != INVALID_HANDLE_VALUE) CloseHandle(in_handle);
    if (out_handle != nullptr) CloseHandle(out_handle);
    CloseHandle(err_handle);
    if (!started) {
        ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
        return r;
    }
    std::thread feeder, drainer;
    if (drain != INVALID_HANDLE_VALUE) {
        // A slow reader, so that the pipe is often full.
        drainer = std::thread([&] {
            char buf[1000];
            DWORD got = 0;
            while (ReadFile(drain, buf, sizeof buf, &got, nullptr) && got > 0) {
                r.out.append(buf, got);
                Sleep(1);
            }
            CloseHandle(drain);
        });
    }
    if (feed != INVALID_HANDLE_VALUE) {
        feeder = std::thread([&] {
            DWORD put = 0;
            for (std::size_t i = 0; i < input.size(); i += put) {
                const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size() - i, 4096));
                if (!WriteFile(feed, input.data() + i, chunk, &put, nullptr)) break;
            }
            CloseHandle(feed);
        });
    }
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "still running after 120 s: killed";
        TerminateProcess(pi.hProcess, 255);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &r.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (feeder.joinable()) feeder.join();
    if (drainer.joinable()) drainer.join();
    if (out == Output::kCapture) r.out = read_file(out_path);
    r.err = read_file(err_path);
    DeleteFileA(in_path.c_str());
    DeleteFileA(out_path.c_str());
    DeleteFileA(err_path.c_str());
    return r;
}

std::string crlf_listing(const std::string& bytes) { return reference_listing(bytes, "\r\n"); }

// Bytes that text-mode input would change or stop at (CR LF, lone CR,
// Ctrl-Z), then random bytes holding every value.
std::string awkward_bytes(std::size_t n) {
    const std::string awkward = std::string("A\x1A" "B\r\nC\rD\n\x1A\x1A\r\r\n", 14);
    if (n <= awkward.size()) return awkward.substr(0, n);
    std::mt19937 rng(static_cast<unsigned>(n));
    return awkward + random_bytes(rng, n - awkward.size());
}

TEST(WindowsListing, EveryByteFromAFileAndAPipeWithCrLfLineEnds) {
    for (std::size_t length : {1U, 14U, 16U, 17U, 33U, 4097U, 65537U, (1U << 20) + 3U}) {
        const std::string input = awkward_bytes(length);
        for (Input how : {Input::kFile, Input::kPipe}) {
            const Outcome r = run(input, how);
            EXPECT_EQ(r.exit_code, 0U);
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(r.out == crlf_listing(input))
                << (how == Input::kFile ? "file" : "pipe") << ", length " << length << "; first 80 characters: "
                << r.out.substr(0, 80);
        }
    }
}

TEST(WindowsListing, CtrlZAndCrLfAreListedNotInterpreted) {
    const Outcome r = run(std::string("\x41\x1A\x42\x0D\x0A", 5), Input::kFile);
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(r.out, "\tNIBHEX\t14A124D0A0\r\n");
}

TEST(WindowsListing, EmptyInputGivesNoOutput) {
    for (Input how : {Input::kFile, Input::kPipe}) {
        const Outcome r = run("", how);
        EXPECT_EQ(r.exit_code, 0U);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

// Arguments change nothing but a line on standard error, once however many.
TEST(WindowsListing, ArgumentsAreIgnoredAndSaidToBe) {
    for (const char* args : {"--help", "/?", "-x", "C:\\Windows\\win.ini", "no-such-file", "a b \"\""}) {
        const Outcome r = run("Hi\n", Input::kFile, args);
        EXPECT_EQ(r.exit_code, 0U) << args;
        EXPECT_EQ(r.out, "\tNIBHEX\t8496A0\r\n") << args;
        EXPECT_EQ(r.err, "nibhex: arguments are ignored: the input is read from standard input\r\n") << args;
    }
}

// Nothing but Wine's sign of a process that died before it started is met
// by a second start: any other failure is the caller's at once.
TEST(WindowsHarness, StartsAgainOnlyAProcessThatDiedBeforeItStarted) {
    std::string command_line = "no-such-program.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    int attempts = 0;
    EXPECT_FALSE(start_process("no-such-program.exe", command_line, FALSE, si, pi, &attempts));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(attempts, 1);
}

// Runs a command line through cmd.exe, as a user at its prompt would, and
// returns its exit status. cmd's own start of a program can die before the
// program starts just as ours can, and cmd then says that it cannot find it
// (status 9009): that line is run again, twice at most, and said to be.
// Any other status is the line's own, from its one run. *runs, where
// given, says how many runs it took.
DWORD run_in_cmd(const std::string& line, int* runs = nullptr) {
    constexpr DWORD kNotFound = 9009;
    DWORD status = 0xFFFFFFFF;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (runs != nullptr) *runs = attempt;
        std::string command_line = "cmd.exe /c \"" + line + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!start_process(nullptr, command_line, FALSE, si, pi)) {
            ADD_FAILURE() << "cannot start cmd.exe: error " << GetLastError();
            return 0xFFFFFFFF;
        }
        if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "cmd still running after 120 s: killed";
            TerminateProcess(pi.hProcess, 255);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        GetExitCodeProcess(pi.hProcess, &status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        if (status != kNotFound || attempt == 3) break;
        std::fprintf(stderr, "cmd could not start a program of '%s': running it again\n", line.c_str());
    }
    return status;
}

// A line is run again only for cmd's sign that it could not start a
// program: a line that succeeds, or fails with a status of its own, runs
// once, and a failure is not hidden by a run after it that would pass. Each
// run of a line adds a line to cmd-runs.txt.
TEST(WindowsHarness, RunsACmdLineAgainOnlyWhenCmdCouldNotStartAProgram) {
    const struct {
        const char* line;
        DWORD status;
    } cases[] = {
        {"echo run>>cmd-runs.txt", 0},
        {"echo run>>cmd-runs.txt & exit 7", 7},
        {"echo run>>cmd-runs.txt & if exist cmd-ran.txt (exit 0) else (echo ran>cmd-ran.txt & exit 5)", 5},
    };
    for (const auto& c : cases) {
        DeleteFileA("cmd-runs.txt");
        DeleteFileA("cmd-ran.txt");
        int runs = 0;
        EXPECT_EQ(run_in_cmd(c.line, &runs), c.status) << c.line;
        EXPECT_EQ(runs, 1) << c.line;
        const std::string ran = read_file("cmd-runs.txt");
        EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 1) << c.line << ": " << ran;
    }
    DeleteFileA("cmd-runs.txt");
    DeleteFileA("cmd-ran.txt");
}

// The cmd recipes that the README and README.txt give: file to file, and a
// pipe from another program (here a first nibhex, whose listing the second
// lists in turn). Every byte must come through.
TEST(WindowsCmd, RecipesKeepEveryByte) {
    std::string exe = kExe;
    for (char& c : exe) {
        if (c == '/') c = '\\';
    }
    const std::string input = awkward_bytes(70000);
    write_file("cmd-recipe.in", input);
    const struct {
        std::string line, listing;
    } recipes[] = {
        {exe + " < cmd-recipe.in > cmd-recipe.out", crlf_listing(input)},
        {exe + " < cmd-recipe.in | " + exe + " > cmd-recipe.out", crlf_listing(crlf_listing(input))},
    };
    for (const auto& r : recipes) {
        EXPECT_EQ(run_in_cmd(r.line), 0U) << r.line;
        const std::string out = read_file("cmd-recipe.out");
        EXPECT_TRUE(out == r.listing) << r.line << ": " << out.size() << " characters, want " << r.listing.size()
                                      << "; first 80: " << out.substr(0, 80);
        DeleteFileA("cmd-recipe.out");
    }
    DeleteFileA("cmd-recipe.in");
}

// Each way the system refuses a write, named as the C library names it;
// the status is 1 and nothing else is said.
TEST(WindowsStreams, OutputThatRefusesWritesIsAWriteError) {
    const struct {
        Output out;
        const char* err;
    } cases[] = {
        {Output::kClosedPipe, "nibhex: write error: Broken pipe\r\n"},
        {Output::kReadOnlyFile, "nibhex: write error: Permission denied\r\n"},
        {Output::kNone, "nibhex: write error: Bad file descriptor\r\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(std::string(100000, 'x'), Input::kFile, "", c.out);
        EXPECT_EQ(r.exit_code, 1U) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// A pipe left non-blocking by whoever shares it: writes that take part of a
// piece, or nothing until the reader catches up, lose nothing and fail nothing.
TEST(WindowsStreams, NonBlockingPipeGetsTheWholeListing) {
    const std::string input = awkward_bytes(300000);
    const Outcome r = run(input, Input::kFile, "", Output::kNonBlockingPipe);
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == crlf_listing(input)) << r.out.size() << " characters, want " << crlf_listing(input).size();
}

TEST(WindowsStreams, MissingInputIsAReadError) {
    const Outcome r = run("", Input::kNone);
    EXPECT_EQ(r.exit_code, 1U);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nibhex: read error: ", 0), 0U) << r.err;
}

// The canary is the program's own (no libssp, whose seeding loads the crypto
// provider: the import check keeps that out). It is seeded, differently in
// every run, before main, and an overrun ends the process with a message.
// Every byte of it comes from the random generator: across runs, each of its
// bytes takes more than one value. A canary of fewer random bytes than its
// width (the upper half of an x64 one left 0), or the fallback (whose low
// byte is always 0), keeps some byte the same in every run. Eight runs leave
// a byte of random origin the same in all of them once in 2^56.
TEST(WindowsStackProtector, CanaryIsRandomInEveryByteAndCatchesAnOverrun) {
    constexpr int kRuns = 8;
    std::set<unsigned long long> seen;
    unsigned long long differs = 0;  // bits that were not the same in every run
    unsigned long long first = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Outcome r = run("", Input::kNone, "", Output::kCapture, NIBHEX_GUARD_PROBE);
        ASSERT_EQ(r.exit_code, 0U);
        const unsigned long long canary = std::strtoull(r.out.c_str(), nullptr, 16);
        EXPECT_NE(canary, 0U) << r.out;
        if (i == 0) first = canary;
        differs |= canary ^ first;
        seen.insert(canary);
    }
    EXPECT_EQ(seen.size(), std::size_t{kRuns});
    for (std::size_t byte = 0; byte < sizeof(void*); ++byte) {
        EXPECT_NE((differs >> (8 * byte)) & 0xFFU, 0U) << "byte " << byte << " of the canary is the same in every run";
    }

    const Outcome smashed = run("", Input::kNone, "overrun", Output::kCapture, NIBHEX_GUARD_PROBE);
    EXPECT_EQ(smashed.exit_code, 3U);
    EXPECT_EQ(smashed.err, "nibhex: stack smashing detected\r\n");
}

}  // namespace
}  // namespace nibhex::test
