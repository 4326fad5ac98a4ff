"""Calls that the stub must refuse, each on its own line, each marked with
the error that mypy names for it (tests/python/test_types.py). A line marked
"where read-only buffers are not writable" is refused by a checker whose
typeshed tells the two apart (mypy before 1.15 does; later ones and pyright
take any buffer as writable), and by no other."""

import io

import nibhex

nibhex.encode("Hi")  # error: arg-type
nibhex.encode(b"Hi", line_end="LF")  # error: arg-type
nibhex.length(b"Hi")  # error: arg-type
nibhex.Encoder("crlf")  # error: misc
nibhex.Encoder().encode_into(b"Hi", b"room")  # error: arg-type where read-only buffers are not writable
listing: bytes = nibhex.encode(b"Hi")  # error: assignment
end: nibhex.LineEnd = "LF"  # error: assignment
nibhex.copyfileobj(io.BytesIO(b"Hi"), io.BytesIO(), "17")  # error: arg-type
nibhex.copyfileobj(io.StringIO("Hi"), io.BytesIO())  # error: arg-type
nibhex.encode(data=b"Hi")  # error: call-arg
nibhex.length(1.5)  # error: arg-type
