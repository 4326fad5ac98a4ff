"""The Python extension against a short definition of the listing: any
bytes, cuts and rooms (Hypothesis), every kind of buffer, the errors that
Python's own modules would raise, copyfileobj(), and python -m nibhex against
the nibhex program (NIBHEX_EXE)."""

import array
import copy
import ctypes
import gzip
import io
import mmap
import os
import pickle
import signal
import subprocess
import sys
import tempfile
import threading
import time
import typing
import weakref

import numpy
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import nibhex

settings.register_profile("nibhex", deadline=None, max_examples=300)
settings.load_profile("nibhex")

ENDS = {"lf": "\n", "crlf": "\r\n"}


def reference(data, line_end="lf"):
    """The listing by its definition: two digits a byte, low nibble first."""
    lines = []
    for at in range(0, len(data), 16):
        digits = "".join("%X%X" % (b & 15, b >> 4) for b in data[at:at + 16])
        lines.append("\tNIBHEX\t" + digits + ENDS[line_end])
    return "".join(lines)


def assert_same_listing(got, want):
    """Says where two long listings first differ: pytest's own diff of them,
    line by line, takes minutes when every line differs (hours under qemu)."""
    if got != want:
        at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
        raise AssertionError(f"listings of {len(got)} and {len(want)} characters differ from index {at}: "
                             f"{got[max(0, at - 40):at + 40]!r} != {want[max(0, at - 40):at + 40]!r}")


def test_known_listings():
    assert nibhex.encode(b"Hi\n") == "\tNIBHEX\t8496A0\n"
    assert nibhex.encode(b"") == ""
    assert nibhex.encode(bytes(range(256)), line_end="crlf") == reference(bytes(range(256)), "crlf")


@given(data=st.binary(max_size=600), cuts=st.lists(st.integers(0, 600), max_size=8),
       room=st.integers(10, 200), line_end=st.sampled_from(["lf", "crlf"]))
def test_every_way_lists_the_definition(data, cuts, room, line_end):
    expected = reference(data, line_end)
    assert nibhex.encode(data, line_end=line_end) == expected
    assert nibhex.length(len(data), line_end=line_end) == len(expected)

    # The encoder over the same bytes cut anywhere.
    points = sorted({0, len(data), *[c for c in cuts if c <= len(data)]})
    encoder = nibhex.Encoder(line_end=line_end)
    pieces = [encoder.encode(data[a:b]) for a, b in zip(points, points[1:])]
    assert "".join(pieces) + encoder.finish() == expected

    # encode_into a room of any size that takes a byte: each call takes what fits.
    encoder = nibhex.Encoder(line_end=line_end)
    out = bytearray(room)
    listing = bytearray()
    view = memoryview(data)
    while view:
        read, written = encoder.encode_into(view, out)
        assert read > 0
        listing += out[:written]
        view = view[read:]
    assert listing.decode("ascii") + encoder.finish() == expected


def _mmap(data):
    m = mmap.mmap(-1, len(data))
    m.write(data)
    return m


BYTES = bytes(range(40))
BUFFERS = [
    ("bytes", BYTES),
    ("bytearray", bytearray(BYTES)),
    ("memoryview", memoryview(BYTES)),
    ("memoryview of a slice", memoryview(b"xx" + BYTES)[2:]),
    ("array('H'), its raw bytes", array.array("H", BYTES)),
    ("mmap", _mmap(BYTES)),
    ("numpy uint8", numpy.frombuffer(BYTES, dtype=numpy.uint8)),
    ("numpy int32, its raw bytes", numpy.frombuffer(BYTES, dtype=numpy.int32)),
]


@pytest.mark.parametrize("kind, data", BUFFERS, ids=[name for name, _ in BUFFERS])
def test_every_kind_of_buffer(kind, data):
    expected = reference(bytes(memoryview(data).cast("B")))
    assert nibhex.encode(data) == expected
    encoder = nibhex.Encoder()
    assert encoder.encode(data) + encoder.finish() == expected


NOT_CONTIGUOUS = [
    ("memoryview with a step", memoryview(BYTES)[::2]),
    ("numpy with a step", numpy.arange(20, dtype=numpy.uint8)[::2]),
    ("numpy transposed", numpy.arange(16, dtype=numpy.uint8).reshape(4, 4).T),
]


@pytest.mark.parametrize("kind, data", NOT_CONTIGUOUS, ids=[name for name, _ in NOT_CONTIGUOUS])
def test_not_contiguous_is_a_buffer_error(kind, data):
    with pytest.raises(BufferError):
        nibhex.encode(data)
    with pytest.raises(BufferError):
        nibhex.Encoder().encode(data)
    with pytest.raises(BufferError):
        nibhex.Encoder().encode_into(data, bytearray(100))


@pytest.mark.parametrize("call", [
    lambda x: nibhex.encode(x),
    lambda x: nibhex.Encoder().encode(x),
    lambda x: nibhex.Encoder().encode_into(x, bytearray(100)),
], ids=["encode", "Encoder.encode", "Encoder.encode_into"])
@pytest.mark.parametrize("value, name", [("Hi", "str"), (42, "int"), (None, "NoneType"), ([1, 2], "list")])
def test_not_bytes_is_a_type_error(call, value, name):
    with pytest.raises(TypeError, match=f"^a bytes-like object is required, not '{name}'$"):
        call(value)


@pytest.mark.parametrize("out, name", [(b"x" * 100, "bytes"), (memoryview(b"x" * 100), "memoryview"),
                                       ("x" * 100, "str"), (None, "NoneType")])
def test_out_that_cannot_be_written_is_a_type_error(out, name):
    with pytest.raises(TypeError, match=f"read-write bytes-like object, not '{name}'"):
        nibhex.Encoder().encode_into(b"abc", out)


@pytest.mark.parametrize("line_end, error", [("LF", ValueError), ("\n", ValueError), ("", ValueError),
                                             (1, TypeError), (b"lf", TypeError)])
def test_unknown_line_end(line_end, error):
    for call in (lambda: nibhex.encode(b"a", line_end=line_end), lambda: nibhex.length(1, line_end=line_end),
                 lambda: nibhex.Encoder(line_end=line_end)):
        with pytest.raises(error, match="line_end must be 'lf' or 'crlf'"):
            call()


@pytest.mark.parametrize("line_end", ["lf", "crlf"])
@pytest.mark.parametrize("column", range(16))
def test_room_at_every_column(column, line_end):
    # The next byte needs its digits, the line prefix at a line start and the
    # line end at the sixteenth byte; a smaller room is refused, and nothing
    # changes, so that a loop can never spin.
    needs = 2 + (8 if column == 0 else 0) + (len(ENDS[line_end]) if column == 15 else 0)
    for room in range(11):
        encoder = nibhex.Encoder(line_end=line_end)
        encoder.encode(bytes(column))
        out = bytearray(b"*" * room)
        if room < needs:
            with pytest.raises(ValueError, match=f"room for {room} characters, and the next byte's listing takes {needs};"):
                encoder.encode_into(b"\x12", out)
            assert out == b"*" * room
            assert encoder.column == column
        else:
            assert encoder.encode_into(b"\x12", out) == (1, needs)


def test_length():
    for n, lf in [(0, 0), (1, 11), (16, 41), (17, 52), (1000, 2567)]:
        assert nibhex.length(n) == lf
        assert nibhex.length(n, line_end="crlf") == lf + (n + 15) // 16
    with pytest.raises(ValueError, match="negative"):
        nibhex.length(-1)
    with pytest.raises(TypeError):
        nibhex.length(1.5)
    with pytest.raises(TypeError):
        nibhex.length("10")
    # Every count too large says the same, whether a size_t holds it or not.
    for n in (2 ** 63, 2 ** 64 - 1, 2 ** 64, 10 ** 30):
        with pytest.raises(OverflowError, match="^the listing would be longer than the largest size_t$"):
            nibhex.length(n)


def test_nothing_kept_between_calls():
    a = nibhex.Encoder()
    b = nibhex.Encoder(line_end="crlf")
    assert a.encode(b"ab") == "\tNIBHEX\t1626"
    assert b.encode(b"cd") == "\tNIBHEX\t3646"
    assert nibhex.encode(b"e") == "\tNIBHEX\t56\n"
    assert a.finish() == "\n" and b.finish() == "\r\n"
    assert a.finish() == ""  # a line start: nothing to close
    assert (a.line_end, b.line_end, a.column) == ("lf", "crlf", 0)
    # After finish, an encoder lists a new listing, as README says.
    assert a.encode(b"Hi") + a.finish() == "\tNIBHEX\t8496\n"
    assert b.encode(b"Hi") + b.finish() == "\tNIBHEX\t8496\r\n"


COPIES = [
    ("copy()", lambda e: e.copy()),
    ("copy.copy", copy.copy),
    ("copy.deepcopy", copy.deepcopy),
] + [(f"pickle protocol {p}", lambda e, p=p: pickle.loads(pickle.dumps(e, p)))
     for p in range(pickle.HIGHEST_PROTOCOL + 1)]


class _Tagged(nibhex.Encoder):
    # A subclass with an __init__ of its own and an attribute.
    def __init__(self, tag, **kwargs):
        super().__init__(**kwargs)
        self.tag = tag


@pytest.mark.parametrize("how", [how for _, how in COPIES], ids=[name for name, _ in COPIES])
@pytest.mark.parametrize("make", [lambda: nibhex.Encoder(line_end="crlf"), lambda: _Tagged("t", line_end="crlf")],
                         ids=["Encoder", "subclass"])
def test_a_copy_continues_where_the_original_stands(make, how):
    original = make()
    original.encode(b"abc")
    copied = how(original)
    assert copied is not original and type(copied) is type(original)
    assert (copied.line_end, copied.column) == ("crlf", 3)
    assert getattr(copied, "tag", None) == getattr(original, "tag", None)
    # Each goes on alone from there.
    assert copied.encode(b"d" * 13) + copied.finish() == original.encode(b"d" * 13) + original.finish()
    assert copied.column == 0 and original.encode(b"e") == "\tNIBHEX\t56"


@pytest.mark.parametrize("state, error, message", [
    ([], TypeError, "state is a dict, not 'list'"),
    ({"line_end": "cr", "column": 1}, ValueError, "line_end must be"),
    ({"line_end": "lf", "column": 16}, ValueError, "column from 0 to 15"),
    ({"line_end": "lf", "column": -1}, ValueError, "column from 0 to 15"),
    ({"line_end": "lf"}, ValueError, "column from 0 to 15"),
    ({"line_end": "lf", "column": "1"}, TypeError, ""),
])
def test_a_wrong_state_is_refused(state, error, message):
    encoder = nibhex.Encoder(line_end="crlf")
    encoder.encode(b"ab")
    with pytest.raises(error, match=message):
        encoder.__setstate__(state)
    assert (encoder.line_end, encoder.column) == ("crlf", 2)


def test_weak_references_and_a_bare_new():
    encoder = nibhex.Encoder()
    ref = weakref.ref(encoder)
    assert ref() is encoder
    del encoder
    assert ref() is None
    # One made without __init__, as copy and pickle make theirs, lists with LF.
    assert nibhex.Encoder.__new__(nibhex.Encoder).encode(b"Hi") == "\tNIBHEX\t8496"


@pytest.mark.platform
@pytest.mark.skipif(sys.version_info < (3, 14), reason="concurrent.interpreters is CPython 3.14's")
def test_loads_in_an_interpreter_of_its_own():
    from concurrent import interpreters
    interpreter = interpreters.create()  # with a lock of its own
    try:
        script = "import nibhex; assert nibhex.encode(b'Hi') == '\\tNIBHEX\\t8496\\n'"
        if nibhex._nibhex.__file__.endswith(".abi3.so"):
            # 3.11's stable ABI cannot say that it may: refused, not run.
            with pytest.raises(interpreters.ExecutionFailed, match="ImportError"):
                interpreter.exec(script)
        else:
            interpreter.exec(script)
    finally:
        interpreter.close()


def test_namespace_is_the_public_names():
    # What dir() and a star import show: the public names, none of the
    # helpers; LineEnd, the type of line_end, is there at run time too.
    public = {"Encoder", "LineEnd", "copyfileobj", "encode", "kernel", "length"}
    assert set(nibhex.__all__) == public
    assert {name for name in dir(nibhex) if not name.startswith("__")} == public
    assert typing.get_args(nibhex.LineEnd) == ("lf", "crlf")
    from nibhex import LineEnd
    assert LineEnd is nibhex.LineEnd
    with pytest.raises(AttributeError, match="has no attribute 'line_end'"):
        nibhex.line_end  # noqa: B018


def test_module_says_what_it_is():
    assert nibhex.__version__.count(".") == 2
    assert nibhex.kernel in {"avx512vbmi", "avx512bw", "avx2blocks", "avx2", "sse2", "neon", "simd128", "scalar"}
    assert repr(nibhex.Encoder(line_end="crlf")) == "<nibhex.Encoder line_end='crlf' column=0>"
    for documented in (nibhex, nibhex.encode, nibhex.length, nibhex.Encoder, nibhex.Encoder.encode,
                       nibhex.Encoder.encode_into, nibhex.Encoder.finish, nibhex.copyfileobj):
        assert documented.__doc__ and len(documented.__doc__) > 40, documented


@pytest.mark.parametrize("call", [
    lambda e: e.encode_into(b"x", bytearray(16), bytearray(16)),
    lambda e: e.encode_into(b"x"),
    lambda e: e.encode(b"x", b"y"),
    lambda e: e.finish(b"x"),
    lambda e: nibhex.encode(b"x", "lf"),
    lambda e: nibhex.length(1, "lf"),
], ids=["encode_into, 3", "encode_into, 1", "encode, 2", "finish, 1", "encode's line_end by place",
        "length's line_end by place"])
def test_a_wrong_number_of_arguments_is_a_type_error(call):
    with pytest.raises(TypeError):
        call(nibhex.Encoder())


def test_listings_are_ascii_strs():
    # The compact ASCII kind: what isascii(), str.encode() and the str's
    # size count on.
    for text in (nibhex.encode(os.urandom(1000)), nibhex.Encoder().encode(os.urandom(1000))):
        assert text.isascii()
        assert sys.getsizeof(text) == sys.getsizeof("x" * len(text))


# Every way to list with an Encoder, or to read or replace its state, while
# another thread lists with it: a copy or pickle of it then would take a state
# half updated, and the rest would change it under the other thread.
SECOND_THREAD_CALLS = [
    ("encode", lambda e: e.encode(b"x")),
    ("encode_into", lambda e: e.encode_into(b"x", bytearray(64))),
    ("finish", lambda e: e.finish()),
    ("__init__", lambda e: e.__init__()),
    ("__setstate__", lambda e: e.__setstate__({"line_end": "lf", "column": 0})),
] + COPIES


@pytest.mark.parametrize("call", [call for _, call in SECOND_THREAD_CALLS],
                         ids=[name for name, _ in SECOND_THREAD_CALLS])
def test_one_encoder_refuses_a_second_thread(call):
    # One thread lists 1 MiB at a time, the lock released; the other, given
    # the lock meanwhile, must be refused (the encoder stays busy until the
    # first has the lock back), and the first never is.
    encoder = nibhex.Encoder()
    data, out = bytes(1 << 20), bytearray(nibhex.length(1 << 20))
    stop = threading.Event()
    errors, seen = [], []

    def first():
        deadline = time.monotonic() + 10
        try:
            while not stop.is_set() and time.monotonic() < deadline:
                encoder.encode_into(data, out)
        except RuntimeError as error:
            errors.append(error)

    thread = threading.Thread(target=first)
    thread.start()
    try:
        while thread.is_alive() and not seen:
            try:
                call(encoder)
            except RuntimeError as error:
                seen.append(str(error))
    finally:
        stop.set()
        thread.join()
    assert seen == ["this Encoder is listing in another thread"] and not errors


@pytest.mark.parametrize("call", [
    lambda data, out: nibhex.encode(data),
    lambda data, out: nibhex.Encoder().encode(data),
    lambda data, out: nibhex.Encoder().encode_into(data, out),
], ids=["encode", "Encoder.encode", "Encoder.encode_into"])
def test_a_large_input_is_listed_without_the_lock(call):
    # With a switch interval too long to end within the test, a thread that
    # gives the lock back after each count runs only while this one lists
    # without it: it must count during one of sixteen 16 MiB listings (long
    # enough for it to be woken on a busy machine).
    data = bytes(16 << 20)
    out = bytearray(nibhex.length(len(data)))
    counts, stop = [0], threading.Event()

    def count():
        while not stop.is_set():
            counts[0] += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    counter = threading.Thread(target=count)
    moved = []
    try:
        counter.start()
        while len(moved) < 16 and not any(moved):
            before = counts[0]
            call(data, out)
            moved.append(counts[0] != before)
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert any(moved)


def test_threads_list_at_once():
    inputs = [os.urandom(300_000 + 7 * i) for i in range(4)]
    results = [None] * 4

    def work(i):
        results[i] = nibhex.encode(inputs[i], line_end="crlf" if i % 2 else "lf")

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, data in enumerate(inputs):
        assert_same_listing(results[i], reference(data, "crlf" if i % 2 else "lf"))


# Inputs from this many bytes on are listed with the interpreter lock
# released (python/nibhex_module.cpp's kReleaseLockFrom); below it, the abi3
# build lists into one buffer that the module keeps, which only the thread
# holding the lock may use.
RELEASE_LOCK_FROM = 256 * 1024


@pytest.mark.parametrize("size", [RELEASE_LOCK_FROM - 1, RELEASE_LOCK_FROM, RELEASE_LOCK_FROM + 1])
@pytest.mark.parametrize("call", [nibhex.encode, lambda data: (e := nibhex.Encoder()).encode(data) + e.finish()],
                         ids=["encode", "Encoder.encode"])
def test_threads_at_the_lock_threshold_get_their_own_listings(call, size):
    # Eight threads list inputs of the same size at once, over and over, each
    # a byte of its own repeated, so that a listing that took another's text
    # shows at once; each must get its own every time.
    threads = 8
    wanted = [reference(bytes([i]) * 16) * (size // 16) + reference(bytes([i]) * (size % 16))
              for i in range(threads)]
    inputs = [bytes([i]) * size for i in range(threads)]
    wrong, start = [], threading.Barrier(threads)
    deadline = time.monotonic() + 20

    def work(i):
        start.wait()
        for _ in range(200):
            if wrong or time.monotonic() > deadline:
                return
            got = call(inputs[i])
            if got != wanted[i]:
                wrong.append(i)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(threads)]
    for t in workers:
        t.start()
    for t in workers:
        t.join()
    assert not wrong, f"threads {sorted(set(wrong))} got listings not their own"


class _NoReadinto:
    def __init__(self, data):
        self._file = io.BytesIO(data)

    def read(self, n):
        return self._file.read(n)


class _Trickle(io.RawIOBase):
    """A raw file that takes at most 7 bytes a write."""

    def __init__(self):
        self.taken = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.taken += bytes(b[:7])
        return min(len(b), 7)


class _Keeper:
    """A duck-typed writer that keeps what it is given, as it must: a copy."""

    def __init__(self):
        self.parts = []

    def write(self, b):
        self.parts.append(bytes(b))  # returns None, as many writers do


def _gzip_written(path):
    with gzip.open(path, "rb") as f:
        return f.read()


# Destinations that shutil.copyfileobj writes to: how to open one in a
# folder, and how to read back what it got once it is closed.
DESTINATIONS = {
    "BytesIO": (lambda d: io.BytesIO(), lambda f, d: f.getvalue()),
    "StringIO": (lambda d: io.StringIO(), lambda f, d: f.getvalue().encode()),
    "open wb": (lambda d: open(d / "o", "wb"), lambda f, d: (d / "o").read_bytes()),
    "open w": (lambda d: open(d / "o", "w", newline=""), lambda f, d: (d / "o").read_bytes()),
    "raw FileIO": (lambda d: open(d / "o", "wb", buffering=0), lambda f, d: (d / "o").read_bytes()),
    "raw, 7 bytes a write": (lambda d: _Trickle(), lambda f, d: bytes(f.taken)),
    "NamedTemporaryFile w+b": (lambda d: tempfile.NamedTemporaryFile(dir=d, delete=False),
                               lambda f, d: open(f.name, "rb").read()),
    "NamedTemporaryFile w+": (lambda d: tempfile.NamedTemporaryFile("w+", dir=d, delete=False, newline=""),
                              lambda f, d: open(f.name, "rb").read()),
    "SpooledTemporaryFile": (lambda d: tempfile.SpooledTemporaryFile(), None),
    "SpooledTemporaryFile w+": (lambda d: tempfile.SpooledTemporaryFile(mode="w+", newline=""), None),
    "GzipFile": (lambda d: gzip.GzipFile(d / "o.gz", "wb"), lambda f, d: _gzip_written(d / "o.gz")),
    "a writer that keeps its parts": (lambda d: _Keeper(), lambda f, d: b"".join(f.parts)),
}
def _opened(folder, data, **kwargs):
    (folder / "i").write_bytes(data)
    return open(folder / "i", "rb", **kwargs)


SOURCES = {
    "BytesIO": lambda d, data: io.BytesIO(data),
    "open rb": _opened,
    "raw FileIO": lambda d, data: _opened(d, data, buffering=0),
    "GzipFile": lambda d, data: gzip.GzipFile(fileobj=io.BytesIO(gzip.compress(data))),
    "read() alone": lambda d, data: _NoReadinto(data),
}


@pytest.mark.parametrize("destination", DESTINATIONS, ids=list(DESTINATIONS))
@pytest.mark.parametrize("source", SOURCES, ids=list(SOURCES))
def test_copyfileobj_lists_between_files_of_every_kind(tmp_path, source, destination):
    data = os.urandom(70_003)  # past one buffer
    make, written = DESTINATIONS[destination]
    fsrc = SOURCES[source](tmp_path, data)
    fdst = make(tmp_path)
    assert nibhex.copyfileobj(fsrc, fdst, line_end="crlf") == len(data)
    getattr(fsrc, "close", lambda: None)()
    if written is None:  # a SpooledTemporaryFile is gone once closed
        fdst.seek(0)
        got = fdst.read()
        got = got.encode() if isinstance(got, str) else got
    else:
        if not hasattr(fdst, "getvalue"):  # what a file holds once it is closed
            getattr(fdst, "close", lambda: None)()
        got = written(fdst, tmp_path)
    assert_same_listing(got, reference(data, "crlf").encode())


@pytest.mark.parametrize("call", [
    lambda s, d: nibhex.copyfileobj(s, d, 17),
    lambda s, d: nibhex.copyfileobj(s, d, length=17),
    lambda s, d: nibhex.copyfileobj(s, d, bufsize=17),  # 1.3's name for it
    lambda s, d: nibhex.copyfileobj(s, d, 0),  # 0, below or None: the default, as shutil has it
    lambda s, d: nibhex.copyfileobj(s, d, -1),
    lambda s, d: nibhex.copyfileobj(s, d, None),
    lambda s, d: nibhex.copyfileobj(s, d, bufsize=None),
], ids=["positional", "length", "bufsize", "0", "-1", "None", "bufsize None"])
def test_copyfileobj_takes_shutils_length(call):
    data = os.urandom(100_003)
    dst = io.BytesIO()
    assert call(io.BytesIO(data), dst) == len(data)
    assert_same_listing(dst.getvalue(), reference(data).encode())
    with pytest.raises(TypeError, match="length or bufsize, not both"):
        nibhex.copyfileobj(io.BytesIO(data), io.BytesIO(), 17, bufsize=17)


class _NothingYet:
    """A non-blocking source without readinto: read() has nothing for now."""

    def read(self, n):
        return None


@pytest.mark.parametrize("end", ["fsrc", "fsrc without readinto", "fdst"])
def test_copyfileobj_refuses_a_non_blocking_file(end):
    # A raw non-blocking pipe with nothing to read (fsrc) or no room (fdst):
    # BlockingIOError, never a return as if the whole listing was written.
    read_fd, write_fd = os.pipe()
    try:
        os.set_blocking(read_fd if end == "fsrc" else write_fd, False)
        with pytest.raises(BlockingIOError):
            if end == "fsrc without readinto":
                nibhex.copyfileobj(_NothingYet(), io.BytesIO())
            elif end == "fsrc":
                with open(read_fd, "rb", buffering=0, closefd=False) as src:
                    nibhex.copyfileobj(src, io.BytesIO())
            else:
                with open(write_fd, "wb", buffering=0, closefd=False) as dst:
                    nibhex.copyfileobj(io.BytesIO(os.urandom(1 << 20)), dst)
    finally:
        os.close(read_fd)
        os.close(write_fd)


PROGRAM = os.environ.get("NIBHEX_EXE")


def run_module(args=(), **kwargs):
    return subprocess.run([sys.executable, "-m", "nibhex", *args], capture_output=True, timeout=120, **kwargs)


@pytest.mark.skipif(not PROGRAM, reason="NIBHEX_EXE names the program to compare with")
def test_module_filter_lists_as_the_program(tmp_path):
    data = os.urandom(400_009)
    expected = subprocess.run([PROGRAM], input=data, capture_output=True, timeout=120, check=True).stdout
    ran = run_module(input=data)
    assert (ran.returncode, ran.stdout, ran.stderr) == (0, expected, b"")
    # A file as standard input too, and as standard output: reads and writes
    # as large as the file gives and takes, not a pipe's 64 KiB.
    (tmp_path / "in.bin").write_bytes(data * 3)
    with open(tmp_path / "in.bin", "rb") as source, open(tmp_path / "out.nib", "wb") as sink:
        ran = subprocess.run([sys.executable, "-m", "nibhex"], stdin=source, stdout=sink, stderr=subprocess.PIPE,
                             timeout=120)
    expected = subprocess.run([PROGRAM], input=data * 3, capture_output=True, timeout=120, check=True).stdout
    assert (ran.returncode, ran.stderr) == (0, b"")
    assert (tmp_path / "out.nib").read_bytes() == expected
    ran = run_module(["--help"], input=b"Hi\n")
    assert (ran.returncode, ran.stdout) == (0, b"\tNIBHEX\t8496A0\n")
    assert ran.stderr == b"nibhex: arguments are ignored: the input is read from standard input\n"


@pytest.mark.skipif(not PROGRAM, reason="NIBHEX_EXE names the program to compare with")
@pytest.mark.parametrize("stdin, stdout, message", [
    # (Not a directory: Python itself will not start with one as standard input.)
    ("a file open only for writing", os.devnull, b"nibhex: read error: Bad file descriptor\n"),
    ("a file", "/dev/full", b"nibhex: write error: No space left on device\n"),
])
def test_module_filter_errors_as_the_program(tmp_path, stdin, stdout, message):
    (tmp_path / "in.bin").write_bytes(b"Hi\n" * 1000)
    runs = []
    for command in ([sys.executable, "-m", "nibhex"], [PROGRAM]):
        source = os.open(tmp_path / "in.bin", os.O_WRONLY if "writing" in stdin else os.O_RDONLY)
        try:
            with open(stdout, "wb") as sink:
                runs.append(subprocess.run(command, stdin=source, stdout=sink, stderr=subprocess.PIPE, timeout=120))
        finally:
            os.close(source)
    assert [(r.returncode, r.stderr) for r in runs] == [(1, message), (1, message)]


@pytest.mark.skipif(not PROGRAM, reason="NIBHEX_EXE names the program to compare with")
@pytest.mark.platform
@pytest.mark.skipif(not os.path.exists("/proc/self/mem"), reason="Linux's /proc, mounted")
def test_module_filter_lists_what_it_read_before_a_read_error():
    # 100 bytes at the end of a page of ours, then an unmapped page: read
    # through /proc/self/mem, the input fails with EIO part way. What was
    # read is listed, its last line closed, then the error said.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
    libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
    page = mmap.PAGESIZE
    base = libc.mmap(None, 2 * page, mmap.PROT_READ | mmap.PROT_WRITE, mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS, -1, 0)
    assert base is not None and base != ctypes.c_void_p(-1).value
    runs = []
    try:
        assert libc.munmap(base + page, page) == 0
        ctypes.memset(base + page - 100, ord("Z"), 100)
        for command in ([sys.executable, "-m", "nibhex"], [PROGRAM]):
            source = os.open("/proc/self/mem", os.O_RDONLY)
            try:
                os.lseek(source, base + page - 100, os.SEEK_SET)
                runs.append(subprocess.run(command, stdin=source, capture_output=True, timeout=120))
            finally:
                os.close(source)
    finally:
        libc.munmap(base, page)
    expected = (1, reference(b"Z" * 100).encode(), b"nibhex: read error: Input/output error\n")
    assert [(r.returncode, r.stdout, r.stderr) for r in runs] == [expected, expected]


def test_module_filter_is_quiet_on_a_broken_pipe():
    # An endless input, and a reader that takes one line and goes away: the
    # run ends by SIGPIPE, with nothing on standard error.
    # Unbuffered: a buffer of the feeder's own (128 KiB from Python 3.14)
    # would hold its writes until close(), which then meets the broken pipe.
    filter_ = subprocess.Popen([sys.executable, "-m", "nibhex"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, bufsize=0)

    def feed():
        try:
            while True:
                filter_.stdin.write(b"\0" * 65536)
        except (BrokenPipeError, ValueError, OSError):
            pass

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    assert filter_.stdout.readline() == b"\tNIBHEX\t" + b"00" * 16 + b"\n"
    filter_.stdout.close()
    assert filter_.wait(timeout=120) == -signal.SIGPIPE
    assert filter_.stderr.read() == b""
    filter_.stderr.close()
    filter_.stdin.close()


@pytest.mark.platform
@pytest.mark.skipif(os.name != "posix", reason="SIGINT as POSIX sends it")
def test_module_filter_ends_quietly_on_sigint():
    # Ctrl-C while it waits for input: no traceback, death by SIGINT, as the
    # program's. (SIGINT as a terminal gives it, not as a background job
    # inherits it, ignored.)
    filter_ = subprocess.Popen([sys.executable, "-m", "nibhex"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, bufsize=0,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        filter_.stdin.write(b"\0" * 16)
        assert filter_.stdout.read(41) == b"\tNIBHEX\t" + b"00" * 16 + b"\n"
        filter_.send_signal(signal.SIGINT)
        assert filter_.wait(timeout=60) == -signal.SIGINT
        assert filter_.stderr.read() == b""
    finally:
        filter_.kill()
        for stream in (filter_.stdin, filter_.stdout, filter_.stderr):
            stream.close()


@pytest.mark.parametrize("end", ["stdin", "stdout"])
def test_module_filter_waits_on_a_non_blocking_descriptor(end):
    # A descriptor that another program left non-blocking is not at its end
    # when it is empty for now, nor failing when it is full for now; and the
    # filter waits on it, as the program does, rather than trying again and
    # again: through the 1.5 s that it waits, it takes little more CPU than
    # a run of its own on empty input.
    data = os.urandom(300_007)
    start_up = subprocess.Popen([sys.executable, "-m", "nibhex"], stdin=subprocess.DEVNULL)
    _, status, alone = os.wait4(start_up.pid, 0)
    start_up.returncode = os.waitstatus_to_exitcode(status)
    in_read, in_write = os.pipe()
    out_read, out_write = os.pipe()
    os.set_blocking(in_read if end == "stdin" else out_write, False)
    filter_ = subprocess.Popen([sys.executable, "-m", "nibhex"], stdin=in_read, stdout=out_write)
    os.close(in_read)
    os.close(out_write)

    def feed():
        # A piece now, the rest later: the filter finds its input empty between.
        with open(in_write, "wb") as source:
            source.write(data[:1000])
            source.flush()
            time.sleep(1.5 if end == "stdin" else 0)
            source.write(data[1000:])

    feeder = threading.Thread(target=feed)
    feeder.start()
    time.sleep(1.5 if end == "stdout" else 0)  # the listing fills the pipe meanwhile
    with open(out_read, "rb") as listing:
        out = listing.read()
    feeder.join(timeout=120)
    _, status, usage = os.wait4(filter_.pid, 0)
    filter_.returncode = os.waitstatus_to_exitcode(status)
    assert filter_.returncode == 0
    assert_same_listing(out, reference(data).encode())
    cpu = usage.ru_utime + usage.ru_stime
    assert cpu < 2 * (alone.ru_utime + alone.ru_stime) + 0.75, f"{cpu:.2f} s of CPU while it waited"
