//! Every way of the safe crate against the C library's one-shot
//! nibhex_encode, called straight: the first byte picks the line end and
//! seeds the cuts into chunks and the room sizes; the rest is the input.
#![no_main]

use std::io::Write;

use libfuzzer_sys::fuzz_target;
use nibhex::{Encoder, LineEnd, SliceEncoder};

fn library_listing(data: &[u8], line_end: LineEnd) -> Vec<u8> {
    let raw = match line_end {
        LineEnd::Lf => nibhex_sys::NIBHEX_LF,
        LineEnd::CrLf => nibhex_sys::NIBHEX_CRLF,
    };
    let mut length = 0;
    assert_eq!(
        unsafe { nibhex_sys::nibhex_length(data.len(), raw, &mut length) },
        nibhex_sys::NIBHEX_OK
    );
    let mut out = vec![0u8; length];
    let mut written = 0;
    let status = unsafe {
        nibhex_sys::nibhex_encode(
            data.as_ptr().cast(),
            data.len(),
            raw,
            out.as_mut_ptr().cast(),
            length,
            &mut written,
        )
    };
    assert_eq!((status, written), (nibhex_sys::NIBHEX_OK, length));
    out
}

fuzz_target!(|input: &[u8]| {
    let Some((&control, data)) = input.split_first() else {
        return;
    };
    let line_end = if control & 1 == 0 { LineEnd::Lf } else { LineEnd::CrLf };
    let expected = library_listing(data, line_end);
    assert_eq!(nibhex::encoded_len(data.len(), line_end), Some(expected.len()));
    assert!(nibhex::encode_with(data, line_end).as_bytes() == expected);

    // Too short by one, exact, and longer.
    let mut out = vec![0xEE; expected.len() + 3];
    if !expected.is_empty() {
        assert!(nibhex::encode_to_slice_with(data, &mut out[..expected.len() - 1], line_end).is_err());
        assert!(out.iter().all(|&b| b == 0xEE));
    }
    assert_eq!(
        nibhex::encode_to_slice_with(data, &mut out, line_end),
        Ok(expected.len())
    );
    assert!(out[..expected.len()] == expected && out[expected.len()..] == [0xEE; 3]);

    // Chunks and rooms from a small generator seeded by the control byte.
    let mut seed = u32::from(control) | 1;
    let mut next = |n: usize| {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        seed as usize % n
    };
    let mut encoder = SliceEncoder::new(line_end);
    let mut room = vec![0u8; 10 + next(40)];
    let mut listing = Vec::new();
    let mut rest = data;
    while !rest.is_empty() {
        let chunk = &rest[..rest.len().min(next(64) + 1)];
        let progress = encoder.encode(chunk, &mut room).unwrap();
        assert!(progress.read > 0);
        listing.extend_from_slice(&room[..progress.written]);
        rest = &rest[progress.read..];
    }
    let n = encoder.finish(&mut room).unwrap();
    listing.extend_from_slice(&room[..n]);
    assert!(listing == expected);

    let mut writer = Encoder::with_line_end(Vec::new(), line_end);
    let mut rest = data;
    while !rest.is_empty() {
        let n = rest.len().min(next(100));
        writer.write_all(&rest[..n]).unwrap();
        rest = &rest[n..];
    }
    assert!(writer.finish().unwrap() == expected);
});
