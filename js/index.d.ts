/** Bytes that nibhex lists: a Uint8Array (a Buffer is one), any other typed array or a DataView (its bytes), or an ArrayBuffer or SharedArrayBuffer. */
export type NibhexInput = ArrayBufferView | ArrayBufferLike;

/**
 * A listing's bytes: a Uint8Array over an ArrayBuffer of its own, never a SharedArrayBuffer, so that it goes
 * wherever a `BufferSource` or `BlobPart` does. This is `Uint8Array<ArrayBuffer>` in TypeScript 5.7 and later,
 * where typed arrays are generic, and `Uint8Array` before.
 */
export type NibhexBytes = ReturnType<Uint8Array['slice']>;

export interface NibhexOptions {
  /** What closes each line: `'lf'` (the default) or `'crlf'`. No other key is an option. */
  lineEnd?: 'lf' | 'crlf';
}

/**
 * The whole NIBHEX listing of `bytes` as a string: every byte as two upper-case hex digits, low nibble
 * first, sixteen bytes to a line, each line led by tab, `NIBHEX`, tab.
 * @throws {TypeError} when `bytes` is not bytes (or its buffer was detached), or `options` is not an object
 * of the options above.
 * @throws {RangeError} when the listing would be longer than the engine's longest string: list such
 * inputs with {@link NibhexEncoder} or {@link NibhexEncoderStream}.
 */
export function nibhex(bytes: NibhexInput, options?: NibhexOptions): string;

/**
 * The listing's length in characters (which are bytes: it is ASCII) for `n` input bytes.
 * @throws {RangeError} when `n` is not a whole number from 0 to `Number.MAX_SAFE_INTEGER` (a string, a
 * bigint and null are refused too), or the length would be past `Number.MAX_SAFE_INTEGER`.
 * @throws {TypeError} when `options` is not an object of the options above.
 */
export function nibhexLength(n: number, options?: NibhexOptions): number;

/**
 * The name of the kernel that lists: under Node.js on Linux (x64 or ARM64), the C library's own for this CPU
 * (`'avx512vbmi'`, `'avx512bw'`, `'avx2blocks'`, `'avx2'`, `'sse2'` or `'neon'`, the package's native addon); elsewhere, or with the
 * environment variable `NIBHEX_PORTABLE=1`, `'simd128'`, the WebAssembly module; `'javascript'` where
 * WebAssembly cannot run. Every one lists the same text.
 */
export function nibhexKernel(): 'avx512vbmi' | 'avx512bw' | 'avx2blocks' | 'avx2' | 'sse2' | 'neon' | 'simd128' | 'javascript';

/** What {@link NibhexEncoder.encodeInto} did: input bytes read, and listing characters written. */
export interface NibhexEncodeIntoResult {
  read: number;
  written: number;
}

/**
 * An incremental encoder: each chunk gives the listing's next piece, and `finish()` closes the last line.
 * Chunks may split the input anywhere; the pieces joined are the listing of the whole input.
 */
export class NibhexEncoder {
  /** @throws {TypeError} when `options` is not an object of the options above. */
  constructor(options?: NibhexOptions);
  readonly lineEnd: 'lf' | 'crlf';
  /** The listing's next piece, in a new Uint8Array of ASCII characters. */
  encode(chunk: NibhexInput): NibhexBytes;
  /**
   * Lists as much of `chunk` as fits in `destination`, in whole bytes, from its start, and never writes past
   * its end. `read` bytes of the chunk were listed; the rest is the caller's to pass again. A destination of
   * 10 characters or more always takes at least one byte.
   * @throws {RangeError} when the chunk is not empty and the destination cannot take even its first byte
   * (it is then untouched, and nothing is read).
   */
  encodeInto(chunk: NibhexInput, destination: Uint8Array): NibhexEncodeIntoResult;
  /**
   * The line end that closes a partial last line, or nothing at a line start. The listing is then over for
   * good, as a stream is once closed: make a new encoder for the next one.
   * @throws {TypeError} when called again, as `encode` and `encodeInto` then do.
   */
  finish(): NibhexBytes;
}

/** A TransformStream, in the shape of TextEncoderStream: bytes in, the listing out as Uint8Array chunks. */
export class NibhexEncoderStream {
  /** @throws {TypeError} when `options` is not an object of the options above. */
  constructor(options?: NibhexOptions);
  readonly lineEnd: 'lf' | 'crlf';
  readonly readable: ReadableStream<NibhexBytes>;
  readonly writable: WritableStream<NibhexInput>;
}
