//! The Rust crate's speed beside the C library and two hex crates, side by
//! side in one run, on 64 KiB (in cache) and 64 MiB (in memory) of random
//! bytes, each into a buffer made once:
//!   nibhex         nibhex::encode_to_slice, the safe crate
//!   nibhex_encode  the C library's nibhex_encode, called straight (nibhex-sys)
//!   hex            hex::encode_to_slice (plain hex, 2 characters a byte)
//!   const-hex      const_hex::encode_to_slice (plain hex, SIMD)
//! and the time of one call on 16 bytes. Each case runs REPETITIONS
//! (default 15) times, each at least 0.1 s; the median is printed, in GB/s of
//! input, or ns a call.
//!
//!   cargo bench --manifest-path rust/Cargo.toml -p nibhex-bench
use std::hint::black_box;
use std::time::{Duration, Instant};

fn random_input(n: usize) -> Vec<u8> {
    // xorshift64*: fixed input, whatever the run.
    let mut x: u64 = 42;
    (0..n)
        .map(|_| {
            x ^= x >> 12;
            x ^= x << 25;
            x ^= x >> 27;
            (x.wrapping_mul(0x2545_f491_4f6c_dd1d) >> 56) as u8
        })
        .collect()
}

/// The median over the repetitions of the time of one call of `f`, in seconds.
fn median_call(repetitions: usize, mut f: impl FnMut()) -> f64 {
    // Calls per repetition: enough for 0.1 s.
    let start = Instant::now();
    let mut calls = 0u32;
    while start.elapsed() < Duration::from_millis(20) {
        f();
        calls += 1;
    }
    let calls = (calls * 5).max(1);
    let mut times: Vec<f64> = (0..repetitions)
        .map(|_| {
            let start = Instant::now();
            for _ in 0..calls {
                f();
            }
            start.elapsed().as_secs_f64() / f64::from(calls)
        })
        .collect();
    times.sort_by(f64::total_cmp);
    times[times.len() / 2]
}

type Way = (&'static str, fn(&[u8], &mut [u8]) -> usize);

const WAYS: [Way; 4] = [
    ("nibhex", |input, out| nibhex::encode_to_slice(input, out).unwrap()),
    ("nibhex_encode", |input, out| {
        let mut written = 0;
        // SAFETY: the slices' pointers and lengths; they do not overlap.
        let status = unsafe {
            nibhex_sys::nibhex_encode(
                input.as_ptr().cast(),
                input.len(),
                nibhex_sys::NIBHEX_LF,
                out.as_mut_ptr().cast(),
                out.len(),
                &mut written,
            )
        };
        assert_eq!(status, nibhex_sys::NIBHEX_OK);
        written
    }),
    ("hex", |input, out| {
        hex::encode_to_slice(input, &mut out[..2 * input.len()]).unwrap();
        2 * input.len()
    }),
    ("const-hex", |input, out| {
        const_hex::encode_to_slice(input, &mut out[..2 * input.len()]).unwrap();
        2 * input.len()
    }),
];

fn main() {
    let repetitions = std::env::var("REPETITIONS")
        .ok()
        .and_then(|r| r.parse().ok())
        .unwrap_or(15);
    println!(
        "nibhex kernel: {}; {repetitions} repetitions, medians",
        nibhex::kernel()
    );
    println!(
        "{:<14} {:>12} {:>12} {:>14}",
        "", "64 KiB GB/s", "64 MiB GB/s", "16 bytes ns"
    );
    let inputs = [random_input(64 << 10), random_input(64 << 20), random_input(16)];
    let mut out = vec![0u8; nibhex::encoded_len(64 << 20, nibhex::LineEnd::Lf).unwrap()];
    for (name, way) in WAYS {
        let mut row = format!("{name:<14}");
        for (i, input) in inputs.iter().enumerate() {
            let time = median_call(repetitions, || {
                black_box(way(black_box(input), black_box(&mut out)));
            });
            if i < 2 {
                row += &format!(" {:>12.2}", input.len() as f64 / time / 1e9);
            } else {
                row += &format!(" {:>14.1}", time * 1e9);
            }
        }
        println!("{row}");
    }
}
