"""References: every object that a call is given, or raises about, has as
many references after a thousand calls as before, nothing else that the
calls make is left behind, and an Encoder is freed when its last reference
goes. (Under Debian's debug interpreter, python3-dbg,
the suite also stops at any reference count that goes below zero.)"""

import gc
import sys
import weakref

import numpy
import pytest

import nibhex


def test_arguments_keep_their_reference_counts():
    data = bytearray(b"abcdefghij" * 30000)  # past the size that releases the lock
    small = b"xyz"
    out = bytearray(64)
    strided = numpy.arange(16, dtype=numpy.uint8)[::2]
    line_end = "".join(["cr", "lf"])  # a str of its own, not the interned one
    n = 10 ** 12
    watched = (data, small, out, strided, line_end, n)

    def calls():
        nibhex.encode(data, line_end=line_end)
        nibhex.length(n, line_end=line_end)
        encoder = nibhex.Encoder(line_end=line_end)
        encoder.encode(small)
        encoder.encode_into(small, out)
        encoder.finish()
        for call, error in [(lambda: nibhex.encode(strided), BufferError),
                            (lambda: encoder.encode_into(data, out[:3]), ValueError),
                            (lambda: encoder.encode_into(small, bytes(out)), TypeError),
                            (lambda: nibhex.encode(small, line_end=small), TypeError)]:
            with pytest.raises(error):
                call()

    for _ in range(100):  # whatever the interpreter caches on first use
        calls()
    gc.collect()
    before = [sys.getrefcount(x) for x in watched]
    blocks = sys.getallocatedblocks()
    for _ in range(1000):
        calls()
    gc.collect()
    assert [sys.getrefcount(x) for x in watched] == before
    # What a call makes and drops (an error's message, the type's name that
    # it gives) must go too: one object kept a call would be 1000 blocks.
    assert sys.getallocatedblocks() - blocks < 200


def test_an_encoder_is_freed():
    encoder = nibhex.Encoder()
    encoder.encode(b"abc")
    gone = weakref.ref(encoder)
    # The calls keep no reference to it once they return. (What getrefcount
    # counts besides is the interpreter's: 2 up to 3.13, 1 from 3.14.)
    before = sys.getrefcount(encoder)
    results = [encoder.encode(b"x") for _ in range(100)]
    assert sys.getrefcount(encoder) == before
    del encoder
    assert gone() is None
    assert len(results) == 100
