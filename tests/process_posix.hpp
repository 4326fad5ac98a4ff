// Runs the built program as a child process with chosen standard streams and
// collects what it writes and how it ends. POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nibhex::test {

struct Outcome {
    std::string out;      // standard output, when captured
    std::string err;      // standard error
    int exit_code = -1;   // when it exited
    int signal = 0;       // when a signal ended it
    bool timed_out = false;
};

struct Streams {
    int in = -1;             // descriptor to give as standard input; -1 leaves it closed
    int out = kCapture;      // descriptor for standard output, kCapture or -1 (closed)
    bool ignore_sigpipe = false;
    bool errors_to_out = false;    // standard error shares standard output's descriptor
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1 for none
    std::vector<std::string> env;  // NAME=value entries added to the environment
    static constexpr int kCapture = -2;
};

// Writes all n bytes; false if the descriptor fails, as when the program
// under test has stopped reading.
inline bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The test process must survive a program that stops reading early; the
// program itself starts with SIGPIPE as Streams says.
inline const bool kSigpipeIgnored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Whether the program runs under a wrapper, such as valgrind or an emulator,
// many times slower.
inline bool wrapped() {
    const char* w = std::getenv("NIBHEX_TEST_WRAPPER");
    return w != nullptr && *w != '\0';
}

// Starts the program; the caller reads from *out_pipe (if captured) and
// *err_pipe (-1 when standard error goes with standard output).
inline pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const Streams& s, int* out_pipe,
                   int* err_pipe) {
    int out_fds[2] = {-1, -1};
    int err_fds[2] = {-1, -1};
    if (s.out == Streams::kCapture && pipe2(out_fds, O_CLOEXEC) != 0) return -1;
    if (!s.errors_to_out && pipe2(err_fds, O_CLOEXEC) != 0) return -1;
    // NIBHEX_TEST_WRAPPER, when set, gives the path of a program (and its
    // options, split at spaces) that runs the program under test, such as valgrind.
    static const std::vector<std::string> wrapper = [] {
        std::vector<std::string> words;
        const char* w = std::getenv("NIBHEX_TEST_WRAPPER");
        for (std::string rest = w != nullptr ? w : ""; !rest.empty();) {
            const std::size_t space = rest.find(' ');
            if (space != 0) words.push_back(rest.substr(0, space));
            rest = space == std::string::npos ? "" : rest.substr(space + 1);
        }
        return words;
    }();
    std::vector<char*> argv;
    for (const std::string& w : wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (const std::string& e : s.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Move the chosen descriptors above 2 first, so that placing one cannot clobber another.
        const int in = s.in >= 0 ? fcntl(s.in, F_DUPFD_CLOEXEC, 10) : -1;
        const int out = s.out == Streams::kCapture ? out_fds[1] : (s.out >= 0 ? fcntl(s.out, F_DUPFD_CLOEXEC, 10) : -1);
        if (in >= 0) dup2(in, 0); else close(0);
        if (out >= 0) dup2(out, 1); else close(1);
        if (s.errors_to_out) dup2(1, 2); else dup2(err_fds[1], 2);
        signal(SIGPIPE, s.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (s.file_size_limit >= 0) {
            // A write past the limit then fails with EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(s.file_size_limit), static_cast<rlim_t>(s.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (out_fds[1] >= 0) close(out_fds[1]);
    if (err_fds[1] >= 0) close(err_fds[1]);
    *out_pipe = out_fds[0];
    *err_pipe = err_fds[0];
    return pid;
}

// How the captured output is read: a slow reader takes small pieces with pauses.
struct Pace {
    std::size_t chunk = 65536;
    std::chrono::microseconds pause{0};
};

// What another thread may watch of a program while finish() reads it: how
// much standard output has come so far, and whether the program may still be
// signalled (once reaped, its process id may be another's).
struct Watch {
    std::atomic<std::size_t> out_bytes{0};
    // Sends sig unless the program is being reaped; false once it is.
    bool signal(pid_t pid, int sig) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (reaped_) return false;
        kill(pid, sig);
        return true;
    }
    void reaping() {
        const std::lock_guard<std::mutex> lock(mutex_);
        reaped_ = true;
    }
    bool reaped() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return reaped_;
    }

private:
    std::mutex mutex_;
    bool reaped_ = false;
};

// Reads the child's captured streams to their end, then reaps it. Kills it if
// it is still running after the time limit.
// watch, if given, follows the output and is told before the program is reaped.
inline Outcome finish(pid_t pid, int out_pipe, int err_pipe, std::chrono::seconds limit = std::chrono::seconds(60),
                      Pace pace = {}, Watch* watch = nullptr) {
    Outcome r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Both streams in fixed places: one at its end gets the descriptor -1,
    // which poll passes over.
    std::array<pollfd, 2> fds{{{out_pipe, POLLIN, 0}, {err_pipe, POLLIN, 0}}};
    char buf[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0) continue;
            const ssize_t n = read(p.fd, buf, std::min(sizeof buf, pace.chunk));
            if (pace.pause.count() > 0) std::this_thread::sleep_for(pace.pause);
            if (n > 0) {
                (p.fd == out_pipe ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
                if (watch != nullptr && p.fd == out_pipe) watch->out_bytes = r.out.size();
            } else {
                close(p.fd);
                p.fd = -1;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    if (watch != nullptr) watch->reaping();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

}  // namespace nibhex::test
