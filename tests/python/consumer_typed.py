"""A program on the nibhex package as a type checker sees it: every call of
the stub with the types that it takes and gives (mypy --strict and pyright
check it; it is not run)."""

import array
import gzip
import io
import tempfile

import nibhex


def listing_of(data: bytes) -> str:
    whole: str = nibhex.encode(data, line_end="crlf")
    size: int = nibhex.length(len(data), line_end="lf")
    assert len(whole) >= size
    return whole


def in_pieces(chunks: list[bytes]) -> str:
    encoder = nibhex.Encoder(line_end="lf")
    end: str = encoder.line_end
    column: int = encoder.column
    listing = "".join(encoder.encode(chunk) for chunk in chunks) + encoder.finish()
    return listing + end * column


def into(data: bytearray, out: bytearray) -> tuple[int, int]:
    encoder = nibhex.Encoder()
    read, written = encoder.encode_into(memoryview(data), out)
    encoder.encode(array.array("H", [1, 2]))
    return read, written


def files() -> int:
    listed: int = nibhex.copyfileobj(io.BytesIO(b"Hi"), io.BytesIO(), bufsize=4096)
    listed += nibhex.copyfileobj(io.BytesIO(b"Hi"), io.StringIO(), line_end="crlf")
    # Any file with read() and write(), as shutil.copyfileobj takes, and its length.
    with gzip.GzipFile(fileobj=io.BytesIO(), mode="wb") as packed:
        listed += nibhex.copyfileobj(io.BytesIO(b"Hi"), packed, 17)
    with tempfile.NamedTemporaryFile("w+") as text:
        listed += nibhex.copyfileobj(gzip.GzipFile(fileobj=io.BytesIO()), text, length=0)
    return listed


def with_a_line_end(end: nibhex.LineEnd) -> str:
    other: nibhex.LineEnd = "crlf" if end == "lf" else "lf"
    return nibhex.encode(b"Hi", line_end=end) + nibhex.Encoder(line_end=other).finish()


def about() -> str:
    return nibhex.__version__ + " " + nibhex.kernel
