//! The listing as an `io::Write` adapter over another writer.

use std::boxed::Box;
use std::io::{self, ErrorKind, Write};

use crate::{LineEnd, SliceEncoder};

/// The listing's buffer: the characters of at least 24 KiB of input.
const BUFFER: usize = 64 * 1024;

/// Lists everything written to it into the writer `W`; [`finish`](Self::finish)
/// closes the last line and gives the writer back.
///
/// Each [`write`](Write::write) hands the listing of the bytes that it
/// reports written to `W` before it returns, so that a count is never more
/// than what went out: when `W` fails before taking any of it, the bytes are
/// not counted and the error is returned. (Only when `W` fails after taking
/// part of it are they counted, the rest of their listing kept and handed to
/// `W` first by the next call, whose error, if it fails again, is returned.)
/// Small writes each reach `W`: give it a [`std::io::BufWriter`] for those.
///
/// Dropped unfinished, it tries to finish, as `BufWriter` flushes, but can
/// report nothing: call [`finish`](Self::finish) to see errors.
///
/// ```
/// use std::io::Write;
/// let mut encoder = nibhex::Encoder::new(Vec::new());
/// encoder.write_all(b"H")?;
/// encoder.write_all(b"i\n")?;
/// let listing = encoder.finish()?;
/// assert_eq!(listing, b"\tNIBHEX\t8496A0\n");
/// # Ok::<(), std::io::Error>(())
/// ```
#[derive(Debug)]
pub struct Encoder<W: Write> {
    /// Taken by finish; Drop finishes what is still here.
    inner: Option<W>,
    state: SliceEncoder,
    buffer: Box<[u8]>,
    /// The listing in the buffer, and how much of it `inner` has taken.
    filled: usize,
    sent: usize,
    /// Set while `inner` runs, so that a drop during its panic does not call it again.
    panicked: bool,
}

impl<W: Write> Encoder<W> {
    /// An encoder into `inner` whose lines end with LF.
    ///
    /// ```
    /// let encoder = nibhex::Encoder::new(std::io::sink());
    /// assert_eq!(encoder.line_end(), nibhex::LineEnd::Lf);
    /// ```
    pub fn new(inner: W) -> Self {
        Self::with_line_end(inner, LineEnd::Lf)
    }

    /// An encoder into `inner` whose lines end with `line_end`.
    ///
    /// ```
    /// use std::io::Write;
    /// let mut encoder = nibhex::Encoder::with_line_end(Vec::new(), nibhex::LineEnd::CrLf);
    /// encoder.write_all(&[0x0F])?;
    /// assert_eq!(encoder.finish()?, b"\tNIBHEX\tF0\r\n");
    /// # Ok::<(), std::io::Error>(())
    /// ```
    pub fn with_line_end(inner: W, line_end: LineEnd) -> Self {
        Encoder {
            inner: Some(inner),
            state: SliceEncoder::new(line_end),
            buffer: std::vec![0; BUFFER].into_boxed_slice(),
            filled: 0,
            sent: 0,
            panicked: false,
        }
    }

    /// The line end of this listing.
    pub fn line_end(&self) -> LineEnd {
        self.state.line_end()
    }

    /// The writer. Writing to it straight puts its bytes among the listing's.
    ///
    /// ```
    /// let encoder = nibhex::Encoder::new(Vec::<u8>::new());
    /// assert!(encoder.get_ref().is_empty());
    /// ```
    pub fn get_ref(&self) -> &W {
        self.inner.as_ref().expect("the writer is there until finish")
    }

    /// The writer, mutably. Writing to it straight puts its bytes among the listing's.
    pub fn get_mut(&mut self) -> &mut W {
        self.inner.as_mut().expect("the writer is there until finish")
    }

    /// Writes out the rest of the listing, closes its last line, flushes the
    /// writer and gives it back.
    ///
    /// # Errors
    ///
    /// The writer's first error; the writer is then dropped.
    ///
    /// ```
    /// use std::io::Write;
    /// let mut encoder = nibhex::Encoder::new(Vec::new());
    /// encoder.write_all(&[0xAB; 17])?;
    /// let listing = String::from_utf8(encoder.finish()?).unwrap();
    /// assert_eq!(listing.lines().count(), 2);
    /// # Ok::<(), std::io::Error>(())
    /// ```
    pub fn finish(mut self) -> io::Result<W> {
        self.close()?;
        Ok(self.inner.take().expect("the writer is there until finish"))
    }

    fn close(&mut self) -> io::Result<()> {
        self.drain()?;
        self.filled = self.state.finish(&mut self.buffer).map_err(io::Error::other)?;
        self.sent = 0;
        self.drain()?;
        self.run(|inner| inner.flush())
    }

    fn run<T>(&mut self, f: impl FnOnce(&mut W) -> io::Result<T>) -> io::Result<T> {
        self.panicked = true;
        let result = f(self.inner.as_mut().expect("the writer is there until finish"));
        self.panicked = false;
        result
    }

    /// Hands the rest of the buffer's listing to the writer. Ok when it has
    /// taken all; otherwise the error, with `sent` at what it took.
    fn drain(&mut self) -> io::Result<()> {
        while self.sent < self.filled {
            let (sent, filled) = (self.sent, self.filled);
            let buffer = &self.buffer;
            self.panicked = true;
            let result = self
                .inner
                .as_mut()
                .expect("the writer is there until finish")
                .write(&buffer[sent..filled]);
            self.panicked = false;
            match result {
                Ok(0) => return Err(ErrorKind::WriteZero.into()),
                Ok(n) => self.sent += n,
                Err(error) if error.kind() == ErrorKind::Interrupted => {}
                Err(error) => return Err(error),
            }
        }
        Ok(())
    }
}

impl<W: Write> Write for Encoder<W> {
    fn write(&mut self, input: &[u8]) -> io::Result<usize> {
        self.drain()?;
        if input.is_empty() {
            return Ok(0);
        }
        let before = self.state;
        let progress = self.state.encode(input, &mut self.buffer).map_err(io::Error::other)?;
        self.filled = progress.written;
        self.sent = 0;
        match self.drain() {
            Ok(()) => Ok(progress.read),
            // None of it went out: as if these bytes had not been written.
            Err(error) if self.sent == 0 => {
                self.state = before;
                self.filled = 0;
                Err(error)
            }
            // Part of it went out: the bytes are taken, the rest of their
            // listing goes first next time.
            Err(_) => Ok(progress.read),
        }
    }

    /// Hands the listing so far to the writer and flushes it. The last
    /// line stays open until [`finish`](Encoder::finish).
    fn flush(&mut self) -> io::Result<()> {
        self.drain()?;
        self.run(|inner| inner.flush())
    }
}

impl<W: Write> Drop for Encoder<W> {
    fn drop(&mut self) {
        if self.inner.is_some() && !self.panicked {
            // Nowhere to report an error: finish() is the way to see it.
            let _ = self.close();
        }
    }
}
