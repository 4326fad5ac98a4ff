//! Every way of listing the shared cases and random inputs, each against the
//! reference listing and, where NIBHEX_PROGRAM names the built program,
//! against its output.
mod common;

use std::io::Write;
use std::process::{Command, Stdio};

use common::{cases, reference_listing, split, Generator, LINE_ENDS};
use nibhex::{Encoder, LineEnd, SliceEncoder};

/// Room sizes for SliceEncoder: 10 is the least that always takes a byte,
/// 12 the most that one byte can bring (prefix, digits, CR LF).
const ROOMS: [usize; 5] = [10, 12, 13, 45, 4096];

/// The listing through every way the crate offers: (way, listing).
fn list_every_way(bytes: &[u8], line_end: LineEnd, seed: u32) -> Vec<(String, Vec<u8>)> {
    let mut rng = Generator::new(seed);
    let mut out = Vec::new();
    out.push(("encode_with".into(), nibhex::encode_with(bytes, line_end).into_bytes()));
    if line_end == LineEnd::Lf {
        out.push(("encode".into(), nibhex::encode(bytes).into_bytes()));
    }

    // Exact room, and room to spare whose rest must stay as it was.
    let exact = nibhex::encoded_len(bytes.len(), line_end).unwrap();
    for spare in [0, 7] {
        let mut room = vec![0xEE; exact + spare];
        let n = nibhex::encode_to_slice_with(bytes, &mut room, line_end).unwrap();
        assert!(
            room[n..].iter().all(|&b| b == 0xEE),
            "encode_to_slice_with wrote past its listing"
        );
        room.truncate(n);
        out.push((format!("encode_to_slice_with, {spare} spare"), room));
    }
    if line_end == LineEnd::Lf {
        let mut room = vec![0; exact];
        let n = nibhex::encode_to_slice(bytes, &mut room).unwrap();
        room.truncate(n);
        out.push(("encode_to_slice".into(), room));
    }

    for size in ROOMS {
        let mut encoder = SliceEncoder::new(line_end);
        // The room sits in a larger buffer whose guard bytes must stay.
        let mut guarded = vec![0xEE; size + 64];
        let mut listing = Vec::new();
        for mut chunk in split(bytes, &mut rng) {
            loop {
                let progress = encoder.encode(chunk, &mut guarded[32..32 + size]).unwrap();
                listing.extend_from_slice(&guarded[32..32 + progress.written]);
                chunk = &chunk[progress.read..];
                if chunk.is_empty() {
                    break;
                }
                assert!(progress.read > 0, "encode into {size} made no progress");
            }
        }
        let n = encoder.finish(&mut guarded[32..32 + size]).unwrap();
        listing.extend_from_slice(&guarded[32..32 + n]);
        assert!(
            guarded[..32].iter().chain(&guarded[32 + size..]).all(|&b| b == 0xEE),
            "SliceEncoder wrote outside its room of {size}"
        );
        assert!(encoder.is_at_line_start());
        out.push((format!("SliceEncoder into {size}"), listing));
    }

    let mut encoder = Encoder::with_line_end(Vec::new(), line_end);
    for chunk in split(bytes, &mut rng) {
        encoder.write_all(chunk).unwrap();
    }
    out.push(("Encoder".into(), encoder.finish().unwrap()));

    // A writer that takes a few bytes at a time and is now and then interrupted.
    let mut encoder = Encoder::with_line_end(
        Trickle {
            taken: Vec::new(),
            rng: Generator::new(seed),
        },
        line_end,
    );
    for chunk in split(bytes, &mut rng) {
        encoder.write_all(chunk).unwrap();
    }
    encoder.flush().unwrap();
    out.push(("Encoder into a trickle".into(), encoder.finish().unwrap().taken));
    out
}

struct Trickle {
    taken: Vec<u8>,
    rng: Generator,
}

impl Write for Trickle {
    fn write(&mut self, buf: &[u8]) -> std::io::Result<usize> {
        if self.rng.below(8) == 0 {
            return Err(std::io::ErrorKind::Interrupted.into());
        }
        let n = buf.len().min(self.rng.below(4000) + 1);
        self.taken.extend_from_slice(&buf[..n]);
        Ok(n)
    }

    fn flush(&mut self) -> std::io::Result<()> {
        Ok(())
    }
}

/// The built program's listing (LF), when NIBHEX_PROGRAM names it.
fn program_listing(bytes: &[u8]) -> Option<Vec<u8>> {
    let program = std::env::var_os("NIBHEX_PROGRAM")?;
    let mut child = Command::new(&program)
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .spawn()
        .unwrap_or_else(|e| panic!("NIBHEX_PROGRAM={}: {e}", program.to_string_lossy()));
    let mut stdin = child.stdin.take().unwrap();
    let input = bytes.to_vec();
    let feeder = std::thread::spawn(move || stdin.write_all(&input));
    let output = child.wait_with_output().unwrap();
    feeder.join().unwrap().unwrap();
    assert!(output.status.success(), "the program failed: {:?}", output.status);
    Some(output.stdout)
}

fn check(name: &str, bytes: &[u8], seed: u32) {
    let program = program_listing(bytes);
    for line_end in LINE_ENDS {
        let expected = reference_listing(bytes, line_end).into_bytes();
        if let (Some(program), LineEnd::Lf) = (&program, line_end) {
            assert!(
                *program == expected,
                "{name}: the program's listing is not the reference's"
            );
        }
        for (way, listing) in list_every_way(bytes, line_end, seed) {
            assert!(
                listing == expected,
                "{name}, {line_end}, {way}: not the reference listing"
            );
        }
    }
}

#[test]
fn shared_cases_every_way() {
    if std::env::var_os("NIBHEX_PROGRAM").is_none() {
        eprintln!("NIBHEX_PROGRAM is not set: listings are checked against the reference only");
    }
    for (seed, (name, bytes)) in cases().into_iter().enumerate() {
        check(&name, &bytes, seed as u32);
    }
}

#[test]
fn random_inputs_every_way() {
    let mut rng = Generator::new(2024);
    for round in 0..40 {
        let n = match round % 4 {
            0 => rng.below(40),
            1 => rng.below(600),
            2 => rng.below(70_000),
            _ => 16 * rng.below(3000),
        };
        let bytes = rng.bytes(n);
        check(&format!("random input of {n}"), &bytes, round);
    }
}

#[test]
fn the_listing_is_the_same_from_any_thread() {
    let bytes = Generator::new(7).bytes(100_003);
    let expected = nibhex::encode(&bytes);
    std::thread::scope(|scope| {
        let threads: Vec<_> = (0..4).map(|_| scope.spawn(|| nibhex::encode(&bytes))).collect();
        for thread in threads {
            assert!(thread.join().unwrap() == expected);
        }
    });
}
