//! Output too short, writers that fail, and the lengths against the C library's.
mod common;

use std::io::{self, ErrorKind, Write};

use common::{reference_listing, Generator, LINE_ENDS};
use nibhex::{Encoder, LineEnd, OutputTooSmall, SliceEncoder};

#[test]
fn too_short_a_slice_is_an_error_and_stays_untouched() {
    for line_end in LINE_ENDS {
        for n in [1, 15, 16, 17, 33, 1000] {
            let bytes = Generator::new(n as u32).bytes(n);
            let needed = nibhex::encoded_len(n, line_end).unwrap();
            for room in [0, 1, needed / 2, needed - 1] {
                let mut out = vec![0xEE; room];
                let error = nibhex::encode_to_slice_with(&bytes, &mut out, line_end).unwrap_err();
                assert_eq!(
                    (error.needed(), error.available()),
                    (Some(needed), room),
                    "{n} bytes into {room}"
                );
                assert!(out.iter().all(|&b| b == 0xEE), "{n} bytes into {room}: written");
            }
            let mut out = vec![0; needed];
            assert_eq!(nibhex::encode_to_slice_with(&bytes, &mut out, line_end), Ok(needed));
        }
    }
    assert_eq!(nibhex::encode_to_slice(&[], &mut []), Ok(0));
    assert!(nibhex::encode_to_slice(&[1], &mut [0; 10]).is_err());
}

/// A room too small for the next byte fails and stays untouched; one just
/// large enough takes it. At a line start the byte brings the line's prefix;
/// at the end of a line, the line end.
#[test]
fn too_short_a_room_for_the_next_byte() {
    for line_end in LINE_ENDS {
        for column in [0usize, 1, 15] {
            let need = match column {
                0 => 10,
                15 => 2 + line_end.as_str().len(),
                _ => 2,
            };
            for room in [need - 1, need] {
                let mut encoder = SliceEncoder::new(line_end);
                encoder.encode(&vec![0; column], &mut [0; 64]).unwrap();
                let before = encoder;
                let mut out = vec![0xEE; room];
                let result = encoder.encode(&[1, 2], &mut out);
                if room < need {
                    let error = result.unwrap_err();
                    assert_eq!((error.needed(), error.available()), (Some(need), room));
                    assert!(out.iter().all(|&b| b == 0xEE), "column {column}, {line_end}: written");
                    assert_eq!(encoder, before, "a failed encode changed the state");
                } else {
                    assert_eq!(result.unwrap().read, 1, "column {column}, {line_end}, room {room}");
                }
            }
        }
    }
    assert_eq!(
        SliceEncoder::default().encode(&[], &mut []).unwrap(),
        nibhex::Progress::default()
    );
}

#[test]
fn too_short_a_room_for_the_finish() {
    let mut encoder = SliceEncoder::new(LineEnd::CrLf);
    encoder.encode(&[9], &mut [0; 10]).unwrap();
    let mut out = [0xEE; 1];
    let error = encoder.finish(&mut out).unwrap_err();
    assert_eq!((error.needed(), error.available()), (Some(2), 1));
    assert_eq!(out, [0xEE]);
    assert!(!encoder.is_at_line_start());
    let mut out = [0; 2];
    assert_eq!(encoder.finish(&mut out), Ok(2));
    assert_eq!(&out, b"\r\n");
}

#[test]
fn errors_say_what_went_wrong() {
    let error = nibhex::encode_to_slice(b"Hi\n", &mut [0; 3]).unwrap_err();
    assert_eq!(
        error.to_string(),
        "nibhex: the output is too small: 15 bytes needed, 3 given"
    );
    // It is an Error, so ? takes it into a Box<dyn Error> and io::Error.
    let boxed: Box<dyn std::error::Error + Send + Sync> = error.into();
    assert!(boxed.to_string().contains("15 bytes needed"));
    let io_error = io::Error::other(error);
    assert!(io_error.get_ref().unwrap().downcast_ref::<OutputTooSmall>().is_some());
    assert_eq!(LineEnd::Lf.to_string(), "LF");
    assert_eq!(LineEnd::CrLf.to_string(), "CR LF");
}

/// A writer that takes `limit` bytes in all (the last write cut short) and
/// then fails, `failures` times, and then takes everything again.
struct Failing<'a> {
    taken: &'a mut Vec<u8>,
    limit: usize,
    failures: usize,
}

impl Write for Failing<'_> {
    fn write(&mut self, buf: &[u8]) -> io::Result<usize> {
        if self.taken.len() >= self.limit && self.failures > 0 {
            self.failures -= 1;
            return Err(io::Error::other("the disk is full"));
        }
        let n = if self.failures > 0 {
            buf.len().min(self.limit - self.taken.len())
        } else {
            buf.len()
        };
        self.taken.extend_from_slice(&buf[..n]);
        Ok(n)
    }

    fn flush(&mut self) -> io::Result<()> {
        Ok(())
    }
}

/// Fail points around line boundaries and the encoder's buffer.
fn limits(length: usize) -> Vec<usize> {
    let mut limits = vec![0, 1, 7, 8, 9, 41, 42, 43, 65535, 65536, 65537, length - 1, length];
    limits.retain(|&l| l <= length);
    limits
}

/// Retried after each error, the caller gets the exact listing: an error
/// means nothing of that write was taken, and a count only bytes whose
/// listing the writer has or will get first.
#[test]
fn a_writer_that_fails_for_a_while_loses_and_repeats_nothing() {
    let bytes = Generator::new(5).bytes(70_001);
    for line_end in LINE_ENDS {
        let expected = reference_listing(&bytes, line_end).into_bytes();
        // Not in the last line end, which finish writes and cannot retry.
        for limit in limits(expected.len() - 3) {
            for failures in [1, 3] {
                let mut taken = Vec::new();
                let mut encoder = Encoder::with_line_end(
                    Failing {
                        taken: &mut taken,
                        limit,
                        failures,
                    },
                    line_end,
                );
                let mut at = 0;
                while at < bytes.len() {
                    match encoder.write(&bytes[at..at + (bytes.len() - at).min(5000)]) {
                        Ok(n) => at += n,
                        Err(error) => assert_eq!(error.to_string(), "the disk is full"),
                    }
                }
                let finished = loop {
                    match encoder.flush() {
                        Ok(()) => break encoder.finish(),
                        Err(error) => assert_eq!(error.to_string(), "the disk is full"),
                    }
                };
                finished.unwrap();
                assert!(
                    taken == expected,
                    "{line_end}, fail at {limit}, {failures} times: listing differs"
                );
            }
        }
    }
}

/// A writer that stays failed: its error comes out of write_all or else of
/// finish, and what it took is a start of the listing.
#[test]
fn a_writer_that_stays_failed_reports_it() {
    let bytes = Generator::new(6).bytes(70_001);
    for line_end in LINE_ENDS {
        let expected = reference_listing(&bytes, line_end).into_bytes();
        for limit in limits(expected.len() - 1) {
            let mut taken = Vec::new();
            let mut encoder = Encoder::with_line_end(
                Failing {
                    taken: &mut taken,
                    limit,
                    failures: usize::MAX,
                },
                line_end,
            );
            let wrote = encoder.write_all(&bytes);
            let finish = encoder.finish().map(drop);
            assert!(
                wrote.is_err() || finish.is_err(),
                "{line_end}, fail at {limit}: no error"
            );
            assert!(
                expected.starts_with(&taken),
                "{line_end}, fail at {limit}: not a start of the listing"
            );
            assert_eq!(taken.len(), limit);
        }
    }
}

#[test]
fn a_writer_that_takes_nothing_is_an_error() {
    struct Zero;
    impl Write for Zero {
        fn write(&mut self, _: &[u8]) -> io::Result<usize> {
            Ok(0)
        }
        fn flush(&mut self) -> io::Result<()> {
            Ok(())
        }
    }
    let mut encoder = Encoder::new(Zero);
    assert_eq!(encoder.write(b"x").unwrap_err().kind(), ErrorKind::WriteZero);
    assert_eq!(encoder.write(b"").unwrap(), 0);
    // The failed write took nothing, so the listing is empty and finishes.
    assert!(encoder.finish().is_ok());
}

#[test]
fn dropped_unfinished_it_closes_the_line() {
    let mut listing = Vec::new();
    {
        let mut encoder = Encoder::with_line_end(&mut listing, LineEnd::CrLf);
        encoder.write_all(b"Hi\n").unwrap();
    }
    assert_eq!(listing, b"\tNIBHEX\t8496A0\r\n");
}

/// encoded_len, a const fn computed in Rust, is the library's nibhex_length
/// for every n, up to where no usize holds it.
#[test]
fn encoded_len_is_the_librarys_length() {
    let mut ns: Vec<usize> = (0..5000).collect();
    for edge in [
        usize::MAX,
        usize::MAX / 2,
        usize::MAX / 16 * 16,
        usize::MAX / 21 * 8,
        usize::MAX / 20 * 8,
    ] {
        for d in 0..48 {
            ns.push(edge.saturating_sub(d));
            ns.push(edge.saturating_add(d));
        }
    }
    let mut rng = Generator::new(3);
    ns.extend((0..10_000).map(|_| (rng.next_u32() as usize) << (rng.below(40))));
    let mut nones = 0;
    for n in ns {
        for (line_end, raw) in [
            (LineEnd::Lf, nibhex_sys::NIBHEX_LF),
            (LineEnd::CrLf, nibhex_sys::NIBHEX_CRLF),
        ] {
            let mut length = 0;
            let status = unsafe { nibhex_sys::nibhex_length(n, raw, &mut length) };
            let library = (status == nibhex_sys::NIBHEX_OK).then_some(length);
            assert_eq!(nibhex::encoded_len(n, line_end), library, "{n} bytes, {line_end}");
            nones += usize::from(library.is_none());
        }
    }
    assert!(nones > 0, "no n too large was tried");
}

/// SliceEncoder::encoded_len is what encode then finish write, from any column.
#[test]
fn slice_encoder_lengths_are_what_it_writes() {
    let mut rng = Generator::new(4);
    for line_end in LINE_ENDS {
        for _ in 0..500 {
            let mut encoder = SliceEncoder::new(line_end);
            let (before, n) = (rng.below(40), rng.below(100));
            encoder.encode(&rng.bytes(before), &mut [0; 4096]).unwrap();
            let bytes = rng.bytes(n);
            let (without, with) = (
                encoder.encoded_len(bytes.len(), false).unwrap(),
                encoder.encoded_len(bytes.len(), true).unwrap(),
            );
            let mut out = vec![0; without];
            let progress = encoder.encode(&bytes, &mut out).unwrap();
            assert_eq!((progress.read, progress.written), (bytes.len(), without));
            assert_eq!(without + encoder.finish(&mut [0; 2]).unwrap(), with);
        }
    }
    assert_eq!(SliceEncoder::default().encoded_len(usize::MAX, false), None);
}

#[test]
fn kernel_and_version_name_the_library() {
    let kernels = [
        "avx512vbmi",
        "avx512bw",
        "avx2blocks",
        "avx2",
        "sse2",
        "neon",
        "simd128",
        "scalar",
    ];
    assert!(kernels.contains(&nibhex::kernel()), "kernel {}", nibhex::kernel());
    assert_eq!(nibhex::library_version(), env!("CARGO_PKG_VERSION"));
}
