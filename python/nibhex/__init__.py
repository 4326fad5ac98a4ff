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
    from typing import Optional, Union, cast

    from _typeshed import SupportsRead, SupportsWrite
else:
    def cast(_type, value):
        return value

from . import _nibhex as _module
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


_DEFAULT_LENGTH = 64 * 1024


def copyfileobj(
    fsrc: SupportsRead[bytes],
    fdst: Union[SupportsWrite[bytes], SupportsWrite[str]],
    length: int = 0,
    *,
    line_end: LineEnd = "lf",
    bufsize: Optional[int] = None,
) -> int:
    """Write the listing of the binary file fsrc's bytes to fdst, and return their count.

    Reads fsrc to its end, length bytes at a time (64 KiB where length is 0
    or less), as shutil.copyfileobj(fsrc, fdst, length) copies it: the memory
    used is length bytes and their listing, whatever the file's length.
    bufsize is another name for length. fdst is a text file, taking str, if
    it is an io.TextIOBase or its mode (a str) has no 'b' (open(path, 'w'),
    tempfile's files in 'w+'); any other is binary and gets ASCII bytes, as a
    memoryview of a buffer that is used again once write() returns (as
    shutil's views are): a writer that keeps what it is given must copy it.
    Nothing is closed.
    """
    if bufsize is not None:
        if length:
            raise TypeError("copyfileobj() takes length or bufsize, not both")
        length = bufsize
    if not length or length < 0:  # None too, as shutil takes it
        length = _DEFAULT_LENGTH
    encoder = Encoder(line_end=line_end)
    mode = getattr(fdst, "mode", None)
    as_text = isinstance(fdst, _io.TextIOBase) or (isinstance(mode, str) and "b" not in mode)
    readinto = getattr(fsrc, "readinto", None)
    chunk = bytearray(length)
    chunk_view = memoryview(chunk)
    room = bytearray(_module.length(length, line_end=line_end))
    room_view = memoryview(room)
    total = 0
    while True:
        if readinto is not None:
            n = readinto(chunk_view)
            data = chunk_view[:n] if n else b""
        else:
            data = fsrc.read(length)
            n = len(data) if data is not None else None
        if n is None:
            raise BlockingIOError("fsrc has no bytes ready: copyfileobj() needs a blocking file")
        if n == 0:
            break
        total += n
        if as_text:
            cast("SupportsWrite[str]", fdst).write(encoder.encode(data))
        else:
            # room takes the listing of length bytes from any column.
            _, written = encoder.encode_into(data, room)
            _write_all(cast("SupportsWrite[bytes]", fdst), room_view[:written])
    tail = encoder.finish()
    if tail and as_text:
        cast("SupportsWrite[str]", fdst).write(tail)
    elif tail:
        _write_all(cast("SupportsWrite[bytes]", fdst), memoryview(tail.encode("ascii")))
    return total


def _write_all(fdst: SupportsWrite[bytes], data: memoryview) -> None:
    # A raw file may take part of what it is given, and a non-blocking one
    # nothing (None): that is no end of the listing, and no success. Any
    # other writer takes the whole or raises, and what it returns is its
    # own (shutil reads nothing into it either).
    if not isinstance(fdst, _io.RawIOBase):
        fdst.write(data)
        return
    while data:
        n = fdst.write(data)
        if n is None:
            raise BlockingIOError("fdst takes no bytes now: copyfileobj() needs a blocking file")
        if n >= len(data):
            return
        data = data[n:]
