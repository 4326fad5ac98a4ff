"""Calls that the stub must refuse, each on its own line, each marked with
the error that mypy names for it (tests/python/test_types.py)."""

import nibhex

nibhex.encode("Hi")  # error: arg-type
nibhex.encode(b"Hi", line_end="LF")  # error: arg-type
nibhex.length(b"Hi")  # error: arg-type
nibhex.Encoder("crlf")  # error: misc
nibhex.Encoder().encode_into(b"Hi", b"room")  # error: arg-type (mypy only: pyright takes any buffer as writable)
listing: bytes = nibhex.encode(b"Hi")  # error: assignment
