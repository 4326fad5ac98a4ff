// A program that uses every export of the library, type-checked (tsc
// --noEmit, strict) against the package's declarations as installed.
import { nibhex, nibhexLength, NibhexEncoder, NibhexEncoderStream, type NibhexOptions } from 'nibhex';

const options: NibhexOptions = { lineEnd: 'crlf' };
const bytes = new Uint8Array([0x48, 0x69]);
const listing: string = nibhex(bytes, options) + nibhex(bytes.buffer) + nibhex(new DataView(bytes.buffer));
const size: number = nibhexLength(bytes.length, { lineEnd: 'lf' });

const encoder = new NibhexEncoder(options);
const piece: Uint8Array = encoder.encode(new Uint16Array(4));
const destination = new Uint8Array(size);
const { read, written }: { read: number; written: number } = encoder.encodeInto(bytes, destination);
const last: Uint8Array = encoder.finish();
const lineEnd: 'lf' | 'crlf' = encoder.lineEnd;

export async function listStream(source: ReadableStream<Uint8Array>): Promise<ReadableStream<Uint8Array>> {
  return source.pipeThrough(new NibhexEncoderStream());
}

// @ts-expect-error: line ends are 'lf' or 'crlf'
nibhex(bytes, { lineEnd: 'cr' });
// @ts-expect-error: a string is not bytes
nibhex('text');

export { listing, piece, read, written, last, lineEnd };
