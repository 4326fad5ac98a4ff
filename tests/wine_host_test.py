"""The Windows exe under Wine, driven from the Linux side, where the streams
are Linux pipes, files and terminals: a reader that goes away early, a full
disk, a file that takes all but the last line end, and standard output on a
terminal, which Wine turns into a Windows console (whose writes its trace
shows).

    python3 wine_host_test.py NIBHEX_EXE WINE_COMMAND...

Wine renders the console back onto the terminal, tabs as spaces and with
cursor escape sequences around the text, so console output is compared after
rendering the expected listing the same way and dropping the escapes.
"""
import fcntl
import os
import pty
import re
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

EXE = sys.argv[1]
WINE = sys.argv[2:]
DEADLINE = 300  # seconds; 32-bit Wine runs under qemu here, many times slower
# Each case's own: a case that hangs fails here, its programs killed, and the
# other cases still run, well before ctest's deadline for the whole file.
CASE_DEADLINE = 90

DIGITS = "0123456789ABCDEF"
CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07]*\x07|\x1b[()][0-9A-Za-z]|\x1b[=>]")


def listing(data):
    """The listing of data as the Windows exe writes it: CR LF line ends."""
    lines = []
    for i in range(0, len(data), 16):
        digits = "".join(DIGITS[b & 15] + DIGITS[b >> 4] for b in data[i:i + 16])
        lines.append("\tNIBHEX\t" + digits + "\r\n")
    return "".join(lines)


def rendered(text):
    """How a console shows text: tabs to the next multiple of eight."""
    return text.expandtabs(8)


STARTED = []  # the current case's programs


def popen(*args, **kwargs):
    process = subprocess.Popen(*args, **kwargs)
    STARTED.append(process)
    return process


def start(stdin, stdout, preexec_fn=None):
    return popen(WINE + [EXE], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, preexec_fn=preexec_fn)


def file_size_limit(size):
    """For preexec_fn: files grow to size bytes at most, and a write past that
    fails (EFBIG) rather than ending the process by SIGXFSZ."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def read_from(fd, done=lambda got: False, process=None, limit=DEADLINE):
    """Reads from fd until done(bytes so far) holds, the stream ends, the
    process (if given) has ended and nothing more comes, or the time is up."""
    got = b""
    end = time.monotonic() + limit
    while not done(got) and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.3)
        if not ready:
            if process is not None and process.poll() is not None:
                break
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # a terminal whose other side has closed
            break
        if not chunk:
            break
        got += chunk
    return got


def finish(process, limit=DEADLINE):
    try:
        _, err = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError("still running after %d s: killed" % limit)
    return process.returncode, err


class Terminal:
    """A pseudo-terminal in raw mode, 80 columns wide: the program's side
    becomes its standard output, the test reads the other."""

    def __enter__(self):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        return self

    def __exit__(self, *exc):
        os.close(self.master)
        if self.slave >= 0:
            os.close(self.slave)

    def handed_over(self):
        os.close(self.slave)
        self.slave = -1


def shown(raw):
    """The text that the terminal shows: a cursor moved forward over blank
    columns stands for that many spaces; other escapes are dropped."""
    raw = CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or 1), raw)
    return ESCAPES.sub(b"", raw).decode("ascii", "replace")


class CaseTimedOut(Exception):
    pass


def out_of_time(signum, frame):
    raise CaseTimedOut("this case took more than %d s: its programs are killed" % CASE_DEADLINE)


class WineStreams(unittest.TestCase):
    def setUp(self):
        STARTED.clear()
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(CASE_DEADLINE)

    def tearDown(self):
        signal.alarm(0)
        for process in STARTED:
            if process.poll() is None:
                process.kill()
                process.wait()

    def test_reader_going_away_is_a_broken_pipe(self):
        # Far more listing than a pipe holds, so that writes go on after the reader has left.
        with tempfile.TemporaryFile() as data:
            data.write(os.urandom(4 << 20))
            data.seek(0)
            reader, writer = os.pipe()
            process = start(data, writer)
            os.close(writer)
            first = read_from(reader, lambda got: len(got) >= 100)
            os.close(reader)
            status, err = finish(process)
        self.assertTrue(first.startswith(b"\tNIBHEX\t"), first[:40])
        self.assertEqual(err, b"nibhex: write error: Broken pipe\r\n")
        self.assertEqual(status, 1)

    def test_write_failures_end_with_status_1(self):
        data = os.urandom(17)  # a full line and one byte: the last write is the second line's end
        whole = listing(data).encode()
        cases = [
            # (what, output file, file size limit, listing written, standard error)
            ("full disk", "/dev/full", None, b"", b"nibhex: write error: No space left on device\r\n"),
            ("all but the last CR LF fit", None, len(whole) - 2, whole[:-2], b"nibhex: write error: "),
        ]
        # The limit must not reach a wineserver that the exe would start, nor
        # Wine's upkeep of the prefix: one more exe, started first without it
        # (wine.sh brings the prefix up to date then) and kept waiting on its
        # input, keeps one server running.
        keeper = start(subprocess.PIPE, subprocess.PIPE)
        keeper.stdin.write(b"x")
        keeper.stdin.flush()
        self.assertTrue(read_from(keeper.stdout.fileno(), lambda got: b"87" in got).startswith(b"\tNIBHEX\t87"))
        for what, path, limit, written, err_start in cases:
            with self.subTest(what), tempfile.TemporaryFile() as source, tempfile.NamedTemporaryFile() as kept:
                source.write(data)
                source.seek(0)
                with open(path or kept.name, "wb") as out:
                    process = start(source, out, file_size_limit(limit) if limit else None)
                    status, err = finish(process)
                self.assertEqual(status, 1, err)
                self.assertTrue(err.startswith(err_start) and err.endswith(b"\r\n") and err.count(b"\n") == 1, err)
                if path is None:
                    with open(kept.name, "rb") as got:
                        self.assertEqual(got.read(), written)
        self.assertEqual(finish(keeper)[0], 0)  # communicate() closes its input

    def test_console_shows_a_large_input_whole(self):
        data = os.urandom(1 << 20)
        want = rendered(listing(data))
        with tempfile.TemporaryFile() as source, Terminal() as terminal:
            source.write(data)
            source.seek(0)
            process = start(source, terminal.slave)
            terminal.handed_over()
            raw = read_from(terminal.master, process=process)
            status, err = finish(process)
        got = shown(raw)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(len(got), len(want))
        first_difference = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), None)
        self.assertIsNone(first_difference, "differs from character %s: %r" % (
            first_difference, got[first_difference or 0:][:80]))

    def test_console_gets_pieces_of_at_most_32_kib(self):
        # Older Windows consoles fail longer writes. Wine's console takes any
        # size, but its trace shows each write that reaches it: a listing
        # of n characters needs at least n / 32 KiB of them.
        data = os.urandom(200000)
        pieces = -(-len(listing(data)) // (32 * 1024))
        # The trace's setting goes after env's own, which would override it.
        command = WINE if WINE[0] == "env" else ["env"] + WINE
        settings_end = next(i for i, word in enumerate(command) if i > 0 and "=" not in word)
        wine = command[:settings_end] + ["WINEDEBUG=trace+console"] + command[settings_end:]
        # The trace, megabytes of it, goes to a file: a pipe would fill and stop Wine.
        with tempfile.TemporaryFile() as source, tempfile.TemporaryFile() as trace, Terminal() as terminal:
            source.write(data)
            source.seek(0)
            process = popen(wine + [EXE], stdin=source, stdout=terminal.slave, stderr=trace)
            terminal.handed_over()
            read_from(terminal.master, process=process)
            status, _ = finish(process)
            trace.seek(0)
            writes = trace.read().count(b"trace:console:write_console")
        self.assertEqual(status, 0)
        self.assertGreaterEqual(writes, pieces, "console writes, for %d characters" % len(listing(data)))

    def test_console_keeps_step_with_typed_input(self):
        with Terminal() as terminal:
            typed_reader, typed = os.pipe()
            process = start(typed_reader, terminal.slave)
            os.close(typed_reader)
            terminal.handed_over()
            screen = b""
            for piece, expected in [(b"Hi", rendered("\tNIBHEX\t8496")),
                                    (b"\n23456789ABCDEFG", rendered("\tNIBHEX\t8496A023334353637383931424344454\r\n\tNIBHEX\t6474"))]:
                os.write(typed, piece)
                screen += read_from(terminal.master, lambda got: expected in shown(screen + got))
                self.assertIn(expected, shown(screen), "shown before the input ends")
            os.close(typed)
            screen += read_from(terminal.master, process=process)
            status, err = finish(process)
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(shown(screen).rstrip(" ").endswith("6474\r\n"), repr(shown(screen)[-40:]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
