//! What the tests feed the crate and what they expect of it: the shared
//! cases, from the same seeded generator as the other bindings' tests, and a
//! listing built straight from its definition, independent of the library (a
//! digit table instead of the digit rule, lines cut from the whole).
#![allow(dead_code)]

use nibhex::LineEnd;

/// mulberry32: the same numbers as the JavaScript tests' generator.
pub struct Generator(u32);

impl Generator {
    pub fn new(seed: u32) -> Self {
        Generator(seed)
    }

    pub fn next_u32(&mut self) -> u32 {
        self.0 = self.0.wrapping_add(0x6d2b_79f5);
        let mut t = self.0;
        t = (t ^ (t >> 15)).wrapping_mul(t | 1);
        t ^= t.wrapping_add((t ^ (t >> 7)).wrapping_mul(t | 61));
        t ^ (t >> 14)
    }

    /// A number below `n`.
    pub fn below(&mut self, n: usize) -> usize {
        ((u64::from(self.next_u32()) * n as u64) >> 32) as usize
    }

    pub fn bytes(&mut self, n: usize) -> Vec<u8> {
        (0..n).map(|_| (self.next_u32() >> 24) as u8).collect()
    }
}

/// name -> input bytes.
pub fn cases() -> Vec<(String, Vec<u8>)> {
    let mut cases = vec![("empty".to_string(), Vec::new())];
    for n in [1, 15, 16, 17, 4097, 100_003, 300_007] {
        cases.push((format!("random {n}"), Generator::new(n as u32).bytes(n)));
    }
    cases.push(("all 256 values".to_string(), (0..=255).collect()));
    cases
}

pub fn reference_listing(bytes: &[u8], line_end: LineEnd) -> String {
    const HEX: &[u8; 16] = b"0123456789ABCDEF";
    let mut out = String::new();
    for (i, &b) in bytes.iter().enumerate() {
        if i % 16 == 0 {
            out.push_str("\tNIBHEX\t");
        }
        out.push(HEX[usize::from(b % 16)] as char);
        out.push(HEX[usize::from(b / 16)] as char);
        if i % 16 == 15 || i + 1 == bytes.len() {
            out.push_str(line_end.as_str());
        }
    }
    out
}

/// The input cut at random points into chunks, empty ones included.
pub fn split<'a>(bytes: &'a [u8], rng: &mut Generator) -> Vec<&'a [u8]> {
    let mut chunks = Vec::new();
    let mut at = 0;
    while at < bytes.len() {
        let most = if rng.below(5) == 0 { 200_000 } else { 5000 };
        let size = if rng.below(10) == 0 {
            0
        } else {
            rng.below(most.min(bytes.len() - at)) + 1
        };
        chunks.push(&bytes[at..at + size]);
        at += size;
    }
    if rng.below(2) == 0 {
        chunks.push(&[]);
    }
    chunks
}

pub const LINE_ENDS: [LineEnd; 2] = [LineEnd::Lf, LineEnd::CrLf];
