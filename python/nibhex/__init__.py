"""NIBHEX listings of bytes.

A NIBHEX listing spells every byte as two upper-case hex digits, low nibble
first, sixteen bytes to a line, each line led by tab, ``NIBHEX``, tab::

    >>> import nibhex
    >>> nibhex.encode(b'Hi\\n')
    '\\tNIBHEX\\t8496A0\\n'

``encode()`` lists a whole buffer, ``length()`` gives a listing's length, an
``Encoder`` lists chunk by chunk, ``copyfileobj()`` lists one file into
another in constant memory, and ``python -m nibhex`` is the filter itself.
The encoder is the nibhex C library's; ``kernel`` names the instructions that
it lists with on this CPU.
"""

from __future__ import annotations

import io as _io

# typing costs more to import than the rest of the package: type checkers
# alone read it.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import IO, Union, cast
else:
    def cast(_type, value):
        return value

from ._nibhex import Encoder, encode, kernel, length
from ._nibhex import __version__ as __version__

if TYPE_CHECKING:
    from ._nibhex import LineEnd as LineEnd

__all__ = ["Encoder", "LineEnd", "copyfileobj", "encode", "kernel", "length"]


if not TYPE_CHECKING:
    # (Hidden from type checkers, which would take any name then for one.)
    def __getattr__(name):
        # LineEnd, the type of line_end, made when first asked for: typing
        # is imported only then.
        if name == "LineEnd":
            from typing import Literal

            globals()["LineEnd"] = line_end = Literal["lf", "crlf"]
            return line_end
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> list[str]:
    # The package's names, and none of the helpers it is made of.
    return sorted([*__all__, "__version__", "__doc__", "__file__", "__name__", "__package__", "__path__",
                   "__spec__", "__loader__"])


def copyfileobj(
    fsrc: IO[bytes],
    fdst: Union[IO[bytes], IO[str]],
    *,
    line_end: LineEnd = "lf",
    bufsize: int = 64 * 1024,
) -> int:
    """Write the listing of the binary file fsrc's bytes to fdst, and return their count.

    Reads fsrc to its end, bufsize bytes at a time, as shutil.copyfileobj()
    copies it: the memory used is bufsize and its listing, whatever the
    file's length. fdst is a binary file (it gets ASCII bytes) or a text file
    (it gets str). Nothing is closed.
    """
    if bufsize < 1:
        raise ValueError(f"bufsize must be at least 1, not {bufsize!r}")
    encoder = Encoder(line_end=line_end)
    as_text = isinstance(fdst, _io.TextIOBase)
    readinto = getattr(fsrc, "readinto", None)
    chunk = bytearray(bufsize)
    chunk_view = memoryview(chunk)
    room = bytearray(length(bufsize, line_end=line_end))
    room_view = memoryview(room)
    total = 0
    while True:
        if readinto is not None:
            n = readinto(chunk_view)
            data = chunk_view[:n] if n else b""
        else:
            data = fsrc.read(bufsize)
            n = len(data) if data is not None else None
        if n is None:
            raise BlockingIOError("fsrc has no bytes ready: copyfileobj() needs a blocking file")
        if n == 0:
            break
        total += n
        if as_text:
            cast("IO[str]", fdst).write(encoder.encode(data))
        else:
            # room takes the listing of bufsize bytes from any column.
            _, written = encoder.encode_into(data, room)
            _write_all(cast("IO[bytes]", fdst), room_view[:written])
    tail = encoder.finish()
    if tail and as_text:
        cast("IO[str]", fdst).write(tail)
    elif tail:
        _write_all(cast("IO[bytes]", fdst), memoryview(tail.encode("ascii")))
    return total


def _write_all(fdst: IO[bytes], data: memoryview) -> None:
    # A raw file may take part of what it is given, and a non-blocking one
    # nothing (None): that is no end of the listing, and no success.
    while data:
        n = fdst.write(data)
        if n is None:
            raise BlockingIOError("fdst takes no bytes now: copyfileobj() needs a blocking file")
        if n >= len(data):
            return
        data = data[n:]
