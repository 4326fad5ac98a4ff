//! NIBHEX listings of bytes, over libnibhex (the `nibhex-sys` crate).
//!
//! A NIBHEX listing spells every byte as two upper-case hex digits, low
//! nibble first, sixteen bytes to a line, each line led by tab, `NIBHEX`,
//! tab and closed by a line end ([`LineEnd::Lf`] or [`LineEnd::CrLf`]). An
//! empty input gives an empty listing.
//!
//! ```
//! assert_eq!(nibhex::encode(b"Hi\n"), "\tNIBHEX\t8496A0\n");
//! ```
//!
//! Three ways in, over the same encoder:
//! - [`encode`] and [`encode_with`] give the whole listing as a `String`;
//!   [`encode_to_slice`] and [`encode_to_slice_with`] write it into a buffer
//!   of [`encoded_len`] bytes;
//! - [`Encoder`] lists everything written to it into an [`std::io::Write`];
//! - [`SliceEncoder`], a small state, lists a stream chunk by chunk into the
//!   caller's buffers, without `std` (the default feature `std` off makes
//!   the crate `no_std`) and without allocating.
//!
//! Every byte value is valid input: only an output buffer too short fails,
//! with [`OutputTooSmall`].
#![no_std]
#![warn(missing_docs)]

#[cfg(feature = "std")]
extern crate std;

use core::ffi::{c_char, CStr};
use core::fmt;

use nibhex_sys as sys;

#[cfg(feature = "std")]
mod writer;
#[cfg(feature = "std")]
pub use writer::Encoder;

/// What closes each line of a listing.
///
/// ```
/// use nibhex::LineEnd;
/// assert_eq!(nibhex::encode_with(&[0xA5], LineEnd::CrLf), "\tNIBHEX\t5A\r\n");
/// assert_eq!(LineEnd::default(), LineEnd::Lf);
/// assert_eq!(LineEnd::CrLf.to_string(), "CR LF");
/// ```
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq, Hash)]
pub enum LineEnd {
    /// A line feed, `"\n"`, as Unix text files have it.
    #[default]
    Lf,
    /// A carriage return and a line feed, `"\r\n"`, as Windows text files have it.
    CrLf,
}

impl LineEnd {
    /// The characters of the line end: `"\n"` or `"\r\n"`.
    ///
    /// ```
    /// assert_eq!(nibhex::LineEnd::CrLf.as_str(), "\r\n");
    /// ```
    pub const fn as_str(self) -> &'static str {
        match self {
            LineEnd::Lf => "\n",
            LineEnd::CrLf => "\r\n",
        }
    }

    const fn raw(self) -> sys::nibhex_line_end {
        match self {
            LineEnd::Lf => sys::NIBHEX_LF,
            LineEnd::CrLf => sys::NIBHEX_CRLF,
        }
    }
}

/// Its name: `LF` or `CR LF`.
impl fmt::Display for LineEnd {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str(match self {
            LineEnd::Lf => "LF",
            LineEnd::CrLf => "CR LF",
        })
    }
}

/// An output buffer too short for what was to be written into it. Nothing
/// was written.
///
/// ```
/// let mut out = [0u8; 10];
/// let error = nibhex::encode_to_slice(b"Hi\n", &mut out).unwrap_err();
/// assert_eq!((error.needed(), error.available()), (Some(15), 10));
/// assert_eq!(out, [0; 10]);
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct OutputTooSmall {
    needed: Option<usize>,
    available: usize,
}

impl OutputTooSmall {
    /// The bytes that the output needed: the whole listing for
    /// [`encode_to_slice`], the next byte's characters for
    /// [`SliceEncoder::encode`], the line end for [`SliceEncoder::finish`].
    /// `None` where that is more than `usize::MAX`.
    pub const fn needed(&self) -> Option<usize> {
        self.needed
    }

    /// The bytes that the output had.
    pub const fn available(&self) -> usize {
        self.available
    }
}

impl fmt::Display for OutputTooSmall {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self.needed {
            Some(needed) => write!(
                f,
                "nibhex: the output is too small: {needed} bytes needed, {} given",
                self.available
            ),
            None => write!(
                f,
                "nibhex: the output is too small: the listing is longer than usize::MAX bytes"
            ),
        }
    }
}

impl core::error::Error for OutputTooSmall {}

/// The length in bytes of the listing of `n` bytes, last line end included;
/// `None` where that is more than `usize::MAX`.
///
/// A `const fn`, for buffers sized at compile time, and so computed here
/// rather than by the C library (which a `const fn` cannot call); its tests
/// hold it equal to the library's `nibhex_length`.
///
/// ```
/// use nibhex::{encoded_len, LineEnd};
/// const ROOM: usize = match encoded_len(64, LineEnd::CrLf) {
///     Some(n) => n,
///     None => panic!(),
/// };
/// let mut out = [0u8; ROOM];
/// assert_eq!(nibhex::encode_to_slice_with(&[7; 64], &mut out, LineEnd::CrLf), Ok(ROOM));
/// assert_eq!(encoded_len(0, LineEnd::Lf), Some(0));
/// assert_eq!(encoded_len(usize::MAX, LineEnd::Lf), None);
/// ```
pub const fn encoded_len(n: usize, line_end: LineEnd) -> Option<usize> {
    // 2n digits, and each of the ceil(n / 16) lines a prefix of 8 and its line end.
    let lines = n / 16 + if n % 16 != 0 { 1 } else { 0 };
    let per_line = 8 + line_end.as_str().len();
    match (n.checked_mul(2), lines.checked_mul(per_line)) {
        (Some(digits), Some(framing)) => digits.checked_add(framing),
        _ => None,
    }
}

/// The library's length of the listing of `n` bytes.
fn listing_len(n: usize, line_end: LineEnd) -> Option<usize> {
    let mut length = 0;
    // SAFETY: length is a valid place for the result.
    let status = unsafe { sys::nibhex_length(n, line_end.raw(), &mut length) };
    (status == sys::NIBHEX_OK).then_some(length)
}

/// The listing of `data`, lines ending with LF.
///
/// # Panics
///
/// Where the listing would be longer than `usize::MAX` bytes (as a `Vec`
/// that large would), or memory runs out.
///
/// ```
/// assert_eq!(nibhex::encode(b""), "");
/// assert_eq!(nibhex::encode(&[0x01, 0xFE]), "\tNIBHEX\t10EF\n");
/// ```
#[cfg(feature = "std")]
pub fn encode(data: &[u8]) -> std::string::String {
    encode_with(data, LineEnd::Lf)
}

/// The listing of `data`, lines ending with `line_end`.
///
/// # Panics
///
/// As [`encode`].
///
/// ```
/// use nibhex::LineEnd;
/// let listing = nibhex::encode_with(&[0x10; 17], LineEnd::CrLf);
/// assert_eq!(listing, format!("\tNIBHEX\t{}\r\n\tNIBHEX\t01\r\n", "01".repeat(16)));
/// ```
#[cfg(feature = "std")]
pub fn encode_with(data: &[u8], line_end: LineEnd) -> std::string::String {
    let Some(length) = listing_len(data.len(), line_end) else {
        panic!("nibhex: the listing of {} bytes is longer than usize::MAX", data.len());
    };
    let mut out = std::vec::Vec::<u8>::with_capacity(length);
    // SAFETY: the output is the vector's spare room, `length` bytes, which
    // takes the whole listing; in and out do not overlap.
    let (status, written) = unsafe {
        encode_raw(
            data,
            line_end,
            out.spare_capacity_mut().as_mut_ptr().cast::<c_char>(),
            length,
        )
    };
    assert!(
        status == sys::NIBHEX_OK && written == length,
        "nibhex_encode failed: {}",
        status_text(status)
    );
    // SAFETY: the library wrote `written` bytes, all ASCII.
    unsafe {
        out.set_len(written);
        std::string::String::from_utf8_unchecked(out)
    }
}

/// Writes the listing of `data`, lines ending with LF, to the start of
/// `out`, and returns its length; [`OutputTooSmall`], writing nothing, when
/// `out` is shorter than [`encoded_len`]. A longer `out` is fine: its rest
/// is left as it was.
///
/// ```
/// let mut out = [b'.'; 20];
/// let n = nibhex::encode_to_slice(b"Hi\n", &mut out)?;
/// assert_eq!(&out[..n], b"\tNIBHEX\t8496A0\n");
/// assert_eq!(&out[n..], b".....");
/// # Ok::<(), nibhex::OutputTooSmall>(())
/// ```
pub fn encode_to_slice(data: &[u8], out: &mut [u8]) -> Result<usize, OutputTooSmall> {
    encode_to_slice_with(data, out, LineEnd::Lf)
}

/// Writes the listing of `data`, lines ending with `line_end`, to the start
/// of `out`, as [`encode_to_slice`] does.
///
/// ```
/// use nibhex::LineEnd;
/// let mut out = [0u8; 16];
/// let n = nibhex::encode_to_slice_with(b"Hi\n", &mut out, LineEnd::CrLf)?;
/// assert_eq!(&out[..n], b"\tNIBHEX\t8496A0\r\n");
/// # Ok::<(), nibhex::OutputTooSmall>(())
/// ```
pub fn encode_to_slice_with(data: &[u8], out: &mut [u8], line_end: LineEnd) -> Result<usize, OutputTooSmall> {
    // SAFETY: the pointer and length are the slice's; a shared and a
    // mutable slice do not overlap.
    let (status, written) = unsafe { encode_raw(data, line_end, out.as_mut_ptr().cast::<c_char>(), out.len()) };
    match status {
        sys::NIBHEX_OK => Ok(written),
        sys::NIBHEX_ERROR_ROOM | sys::NIBHEX_ERROR_LENGTH => Err(OutputTooSmall {
            needed: listing_len(data.len(), line_end),
            available: out.len(),
        }),
        _ => unexpected(status),
    }
}

/// What one [`SliceEncoder::encode`] did.
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq, Hash)]
pub struct Progress {
    /// The input bytes listed, from the start of the input.
    pub read: usize,
    /// The bytes of listing written, from the start of the output.
    pub written: usize,
}

/// A listing in progress over the caller's buffers: no allocation, no `std`.
/// Each [`encode`](Self::encode) continues the lines of the one before;
/// [`finish`](Self::finish) closes the last line. A copy of it is a copy of
/// the listing's state.
///
/// ```
/// use nibhex::{LineEnd, SliceEncoder};
/// let mut encoder = SliceEncoder::new(LineEnd::Lf);
/// let mut out = [0u8; 64];
/// let mut at = 0;
/// for chunk in [&b"H"[..], b"i", b"\n"] {
///     let progress = encoder.encode(chunk, &mut out[at..])?;
///     assert_eq!(progress.read, chunk.len());
///     at += progress.written;
/// }
/// at += encoder.finish(&mut out[at..])?;
/// assert_eq!(&out[..at], b"\tNIBHEX\t8496A0\n");
/// # Ok::<(), nibhex::OutputTooSmall>(())
/// ```
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct SliceEncoder {
    state: sys::nibhex_encoder,
}

impl SliceEncoder {
    /// Starts a listing whose lines end with `line_end`.
    ///
    /// ```
    /// let encoder = nibhex::SliceEncoder::new(nibhex::LineEnd::CrLf);
    /// assert_eq!(encoder.line_end(), nibhex::LineEnd::CrLf);
    /// ```
    pub fn new(line_end: LineEnd) -> Self {
        let mut state = sys::nibhex_encoder::default();
        // SAFETY: state is a valid encoder to set up.
        let status = unsafe { sys::nibhex_encoder_init(&mut state, line_end.raw()) };
        if status != sys::NIBHEX_OK {
            unexpected(status);
        }
        SliceEncoder { state }
    }

    /// The line end of this listing.
    ///
    /// ```
    /// assert_eq!(nibhex::SliceEncoder::default().line_end(), nibhex::LineEnd::Lf);
    /// ```
    pub fn line_end(&self) -> LineEnd {
        if self.state.line_end == sys::NIBHEX_CRLF {
            LineEnd::CrLf
        } else {
            LineEnd::Lf
        }
    }

    /// Whether the listing stands at a line start: nothing written yet, a
    /// whole number of lines, or just finished.
    ///
    /// ```
    /// let mut encoder = nibhex::SliceEncoder::default();
    /// let mut out = [0u8; 64];
    /// encoder.encode(&[0; 16], &mut out)?;
    /// assert!(encoder.is_at_line_start());
    /// encoder.encode(&[0], &mut out)?;
    /// assert!(!encoder.is_at_line_start());
    /// # Ok::<(), nibhex::OutputTooSmall>(())
    /// ```
    pub fn is_at_line_start(&self) -> bool {
        self.state.column == 0
    }

    /// Lists as many whole bytes from the start of `input` as fit into
    /// `out`, and says how many it read and wrote. Fewer than all of them
    /// when `out` is full: write it out, and call again with the rest. Room
    /// of [`encoded_len`](Self::encoded_len)`(input.len(), false)` always
    /// takes all of them.
    ///
    /// # Errors
    ///
    /// [`OutputTooSmall`], reading and writing nothing, when `input` is not
    /// empty and not even its first byte fits (10 bytes of room always take
    /// one).
    ///
    /// ```
    /// let mut encoder = nibhex::SliceEncoder::default();
    /// let mut out = [0u8; 12];
    /// let progress = encoder.encode(b"Hi\n", &mut out)?;
    /// assert_eq!((progress.read, progress.written), (2, 12));
    /// assert_eq!(&out, b"\tNIBHEX\t8496");
    /// assert!(encoder.encode(b"\n", &mut out[..1]).is_err());
    /// # Ok::<(), nibhex::OutputTooSmall>(())
    /// ```
    pub fn encode(&mut self, input: &[u8], out: &mut [u8]) -> Result<Progress, OutputTooSmall> {
        let mut progress = Progress::default();
        // SAFETY: the pointers and lengths are the slices', which do not
        // overlap; the state is one that nibhex_encoder_init set up.
        let status = unsafe {
            sys::nibhex_encoder_encode(
                &mut self.state,
                input.as_ptr().cast(),
                input.len(),
                &mut progress.read,
                out.as_mut_ptr().cast::<c_char>(),
                out.len(),
                &mut progress.written,
            )
        };
        match status {
            sys::NIBHEX_OK | sys::NIBHEX_FULL => Ok(progress),
            sys::NIBHEX_ERROR_ROOM => Err(OutputTooSmall {
                needed: self.encoded_len(1, false),
                available: out.len(),
            }),
            _ => unexpected(status),
        }
    }

    /// Closes a partial last line: writes its line end to the start of `out`
    /// and returns its length, 0 at a line start. The encoder then stands
    /// at a line start, ready for a new listing.
    ///
    /// # Errors
    ///
    /// [`OutputTooSmall`], writing nothing, when the line end does not fit
    /// (2 bytes always take it).
    ///
    /// ```
    /// let mut encoder = nibhex::SliceEncoder::new(nibhex::LineEnd::CrLf);
    /// let mut out = [0u8; 12];
    /// let progress = encoder.encode(&[0xFF], &mut out)?;
    /// let n = encoder.finish(&mut out[progress.written..])?;
    /// assert_eq!(&out[..progress.written + n], b"\tNIBHEX\tFF\r\n");
    /// assert_eq!(encoder.finish(&mut [])?, 0);
    /// # Ok::<(), nibhex::OutputTooSmall>(())
    /// ```
    pub fn finish(&mut self, out: &mut [u8]) -> Result<usize, OutputTooSmall> {
        let mut written = 0;
        // SAFETY: as in encode.
        let status =
            unsafe { sys::nibhex_encoder_finish(&mut self.state, out.as_mut_ptr().cast(), out.len(), &mut written) };
        match status {
            sys::NIBHEX_OK => Ok(written),
            sys::NIBHEX_ERROR_ROOM => Err(OutputTooSmall {
                needed: self.encoded_len(0, true),
                available: out.len(),
            }),
            _ => unexpected(status),
        }
    }

    /// The bytes that listing `n` more bytes from here writes, which is the
    /// room with which one [`encode`](Self::encode) takes them all; with
    /// `finish`, the line end that [`finish`](Self::finish) then writes is
    /// counted too. `None` where that is more than `usize::MAX`.
    ///
    /// ```
    /// let mut encoder = nibhex::SliceEncoder::default();
    /// assert_eq!(encoder.encoded_len(3, true), Some(15));
    /// let mut out = [0u8; 64];
    /// encoder.encode(&[1; 15], &mut out)?;
    /// // One more byte closes the line: two digits and the line end.
    /// assert_eq!(encoder.encoded_len(1, false), Some(3));
    /// # Ok::<(), nibhex::OutputTooSmall>(())
    /// ```
    pub fn encoded_len(&self, n: usize, finish: bool) -> Option<usize> {
        let mut length = 0;
        // SAFETY: the state is valid, and length a valid place for the result.
        let status = unsafe { sys::nibhex_encoder_length(&self.state, n, i32::from(finish), &mut length) };
        (status == sys::NIBHEX_OK).then_some(length)
    }
}

/// A listing with LF line ends.
impl Default for SliceEncoder {
    fn default() -> Self {
        SliceEncoder::new(LineEnd::Lf)
    }
}

/// The name of the instruction set whose kernel lists whole lines on this
/// CPU, the fastest that it has: `"avx512vbmi"`, `"avx512bw"`, `"avx2blocks"`,
/// `"avx2"`, `"sse2"`, `"neon"`, `"simd128"` or `"scalar"`.
///
/// ```
/// println!("nibhex lists with its {} kernel", nibhex::kernel());
/// assert!(!nibhex::kernel().is_empty());
/// ```
pub fn kernel() -> &'static str {
    // SAFETY: the library returns a static NUL-terminated string.
    static_str(unsafe { sys::nibhex_kernel() })
}

/// The C library's version, as `"1.7.0"`.
///
/// ```
/// assert_eq!(nibhex::library_version(), env!("CARGO_PKG_VERSION"));
/// ```
pub fn library_version() -> &'static str {
    // SAFETY: the library returns a static NUL-terminated string.
    static_str(unsafe { sys::nibhex_version() })
}

/// The library's one-shot encoder over `data`: its status and the number of
/// characters it wrote.
///
/// # Safety
///
/// `out` is valid for writes of `room` bytes and does not overlap `data`.
unsafe fn encode_raw(data: &[u8], line_end: LineEnd, out: *mut c_char, room: usize) -> (i32, usize) {
    let mut written = 0;
    // SAFETY: `data` is a live slice; the caller vouches for `out`.
    let status = unsafe {
        sys::nibhex_encode(
            data.as_ptr().cast(),
            data.len(),
            line_end.raw(),
            out,
            room,
            &mut written,
        )
    };
    (status, written)
}

fn static_str(text: *const c_char) -> &'static str {
    if text.is_null() {
        return "";
    }
    // SAFETY: a non-null pointer from the library is a static, NUL-terminated ASCII string.
    unsafe { CStr::from_ptr(text) }.to_str().unwrap_or("")
}

fn status_text(status: i32) -> &'static str {
    // SAFETY: any status is a valid argument.
    static_str(unsafe { sys::nibhex_status_text(status) })
}

/// A status that the library does not give for the arguments passed: a
/// fault between this crate and the library, never the caller's.
#[cold]
fn unexpected(status: i32) -> ! {
    panic!("nibhex: the library returned {status} ({})", status_text(status))
}

/// The README's program, run as a doc-test.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
pub struct ReadmeProgram;
