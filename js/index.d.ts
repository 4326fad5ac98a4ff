/** Bytes that nibhex lists: a Uint8Array (a Buffer is one), any other typed array or a DataView (its bytes), or an ArrayBuffer or SharedArrayBuffer. */
export type NibhexInput = ArrayBufferView | ArrayBufferLike;

export interface NibhexOptions {
  /** What closes each line: `'lf'` (the default) or `'crlf'`. */
  lineEnd?: 'lf' | 'crlf';
}

/**
 * The whole NIBHEX listing of `bytes` as a string: every byte as two upper-case hex digits, low nibble
 * first, sixteen bytes to a line, each line led by tab, `NIBHEX`, tab.
 * @throws {TypeError} when `bytes` is not bytes.
 * @throws {RangeError} when the listing would be longer than the engine's longest string: list such
 * inputs with {@link NibhexEncoder} or {@link NibhexEncoderStream}.
 */
export function nibhex(bytes: NibhexInput, options?: NibhexOptions): string;

/** The listing's length in characters (which are bytes: it is ASCII) for `n` input bytes. */
export function nibhexLength(n: number, options?: NibhexOptions): number;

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
  constructor(options?: NibhexOptions);
  readonly lineEnd: 'lf' | 'crlf';
  /** The listing's next piece, in a new Uint8Array of ASCII characters. */
  encode(chunk: NibhexInput): Uint8Array;
  /**
   * Lists as much of `chunk` as fits in `destination`, in whole bytes, from its start, and never writes past
   * its end. `read` bytes of the chunk were listed; the rest is the caller's to pass again.
   */
  encodeInto(chunk: NibhexInput, destination: Uint8Array): NibhexEncodeIntoResult;
  /** The line end that closes a partial last line, or nothing at a line start. The encoder is done afterwards. */
  finish(): Uint8Array;
}

/** A TransformStream, in the shape of TextEncoderStream: bytes in, the listing out as Uint8Array chunks. */
export class NibhexEncoderStream {
  constructor(options?: NibhexOptions);
  readonly lineEnd: 'lf' | 'crlf';
  readonly readable: ReadableStream<Uint8Array>;
  readonly writable: WritableStream<NibhexInput>;
}
