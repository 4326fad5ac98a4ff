"""python -m nibhex: the nibhex filter, standard input's listing to standard output.

The same listing, messages and exit statuses as the nibhex program: arguments
are ignored (and said to be, once), a read or write error ends the run with
status 1 and one line on standard error, and when the reader of the output
goes away the run ends silently, by SIGPIPE, as the program's does; Ctrl-C
ends it as quietly, by SIGINT.
"""

from __future__ import annotations

import io
import os
import select
import signal
import sys

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional, Sequence, Union

from . import Encoder, length

_BLOCK = 128 * 1024


def _report(what: str, error: OSError) -> None:
    sys.stderr.write(f"nibhex: {what}: {os.strerror(error.errno) if error.errno else error}\n")
    sys.stderr.flush()


def _write_all(out: io.FileIO, data: Union[bytes, memoryview]) -> None:
    while data:
        n = out.write(data)
        if n is None:  # a non-blocking descriptor, full for now
            select.select([], [out], [])
            continue
        data = data[n:]


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Run the filter; return its exit status."""
    if (sys.argv[1:] if argv is None else argv):
        sys.stderr.write("nibhex: arguments are ignored: the input is read from standard input\n")
        sys.stderr.flush()
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    encoder = Encoder()
    chunk = bytearray(_BLOCK)
    chunk_view = memoryview(chunk)
    room = bytearray(length(_BLOCK))  # a block's listing from any column
    room_view = memoryview(room)
    read_error: Optional[OSError] = None
    try:
        # The raw descriptors: no buffering of Python's between them and the listing.
        sink = open(1, "wb", buffering=0, closefd=False)
    except OSError as error:
        _report("write error", error)
        return 1
    try:
        source: Optional[io.FileIO] = open(0, "rb", buffering=0, closefd=False)
    except OSError as error:  # a directory, say
        source = None
        read_error = error
    try:
        while source is not None:
            try:
                n = source.readinto(chunk_view)
            except OSError as error:
                read_error = error
                break
            if n is None:  # a non-blocking descriptor, empty for now: not the end
                select.select([source], [], [])
                continue
            if not n:
                break
            _, written = encoder.encode_into(chunk_view[:n], room)
            _write_all(sink, room_view[:written])
        # After a read error too: what was read is listed, and its line closed.
        _write_all(sink, encoder.finish().encode("ascii"))
    except OSError as error:
        _report("write error", error)
        return 1
    if read_error is not None:
        _report("read error", read_error)
        return 1
    return 0


def _interrupted() -> int:
    # Ended by Ctrl-C as the program is: no traceback, and the status of
    # death by SIGINT (130 in a shell).
    if os.name == "posix":
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGINT)
    return 128 + signal.SIGINT


if __name__ == "__main__":
    try:
        status = main()
    except KeyboardInterrupt:
        status = _interrupted()
    sys.exit(status)
