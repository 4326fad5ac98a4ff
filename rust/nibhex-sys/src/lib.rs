//! Raw bindings to libnibhex, the NIBHEX listing encoder: the C functions and
//! constants of `nibhex.h`, as they are. Every function is `unsafe` and
//! follows the header's contract; the safe API is the `nibhex` crate.
//!
//! The library's sources are built into the crate (see its README), or the
//! installed library is linked with the `system` feature.
//!
//! ```
//! let mut length = 0usize;
//! let status = unsafe { nibhex_sys::nibhex_length(3, nibhex_sys::NIBHEX_LF, &mut length) };
//! assert_eq!((status, length), (nibhex_sys::NIBHEX_OK, 15));
//! ```
#![no_std]
#![allow(non_camel_case_types)]
#![warn(missing_docs)]

use core::ffi::{c_char, c_int, c_uint, c_void};

/// What closes each line (`nibhex_line_end`): its value is its length.
pub type nibhex_line_end = c_uint;
/// Lines end with a line feed.
pub const NIBHEX_LF: nibhex_line_end = 1;
/// Lines end with a carriage return and a line feed.
pub const NIBHEX_CRLF: nibhex_line_end = 2;

/// Done: all of the input is listed.
pub const NIBHEX_OK: c_int = 0;
/// The room is full: some input is left; make room and call again.
pub const NIBHEX_FULL: c_int = 1;
/// The room is too small.
pub const NIBHEX_ERROR_ROOM: c_int = -1;
/// The listing would be longer than `SIZE_MAX` characters.
pub const NIBHEX_ERROR_LENGTH: c_int = -2;
/// A null pointer where one is needed, or a line end that is neither LF nor CRLF.
pub const NIBHEX_ERROR_ARGUMENT: c_int = -3;

/// Room with which an encoder always lists at least one byte, and in which a
/// finish always fits.
pub const NIBHEX_MIN_ROOM: usize = 10;

/// The state of a listing in progress (`nibhex_encoder`). Its fields are the
/// library's, set only by its functions.
#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq)]
pub struct nibhex_encoder {
    /// Bytes already on the current line, 0 to 15.
    pub column: c_uint,
    /// A `nibhex_line_end`.
    pub line_end: c_uint,
}

extern "C" {
    /// The library's version, as "1.7.0" (a NUL-terminated static string).
    pub fn nibhex_version() -> *const c_char;
    /// The name of the line kernel that this CPU runs (a NUL-terminated static string).
    pub fn nibhex_kernel() -> *const c_char;
    /// A short English text for a status (a NUL-terminated static string).
    pub fn nibhex_status_text(status: c_int) -> *const c_char;
    /// Sets `*length` to the length of the listing of `n` bytes.
    pub fn nibhex_length(n: usize, end: nibhex_line_end, length: *mut usize) -> c_int;
    /// Lists the `n` bytes at `input` whole into `out`, of `room` characters.
    pub fn nibhex_encode(
        input: *const c_void,
        n: usize,
        end: nibhex_line_end,
        out: *mut c_char,
        room: usize,
        written: *mut usize,
    ) -> c_int;
    /// Starts a listing whose lines end with `end`.
    pub fn nibhex_encoder_init(encoder: *mut nibhex_encoder, end: nibhex_line_end) -> c_int;
    /// Lists as many of the `n` bytes at `input` as fit into `room` characters at `out`.
    pub fn nibhex_encoder_encode(
        encoder: *mut nibhex_encoder,
        input: *const c_void,
        n: usize,
        read: *mut usize,
        out: *mut c_char,
        room: usize,
        written: *mut usize,
    ) -> c_int;
    /// Closes a partial last line.
    pub fn nibhex_encoder_finish(
        encoder: *mut nibhex_encoder,
        out: *mut c_char,
        room: usize,
        written: *mut usize,
    ) -> c_int;
    /// Sets `*length` to the characters that `n` more bytes bring from the
    /// encoder's state, with the finish's line end when `finish` is nonzero.
    pub fn nibhex_encoder_length(encoder: *const nibhex_encoder, n: usize, finish: c_int, length: *mut usize) -> c_int;
}
