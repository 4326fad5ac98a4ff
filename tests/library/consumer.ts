// A program that uses every export of the library, type-checked (tsc
// --noEmit, strict) against the package's declarations as installed, by the
// TypeScript versions before and after typed arrays became generic (5.7).
import { nibhex, nibhexKernel, nibhexLength, NibhexEncoder, NibhexEncoderStream, type NibhexOptions } from 'nibhex';

const options: NibhexOptions = { lineEnd: 'crlf' };
const bytes = new Uint8Array([0x48, 0x69]);
const size: number = nibhexLength(bytes.length, { lineEnd: 'lf' });
// Which kernel lists: a name of the set, so that a switch over it is checked.
const kernel: 'avx512vbmi' | 'avx512bw' | 'avx2blocks' | 'avx2' | 'sse2' | 'neon' | 'simd128' | 'javascript' = nibhexKernel();

// Every kind of bytes that the library lists.
const shared = new SharedArrayBuffer(8);
const inputs = [bytes, bytes.buffer, new DataView(bytes.buffer), new Uint16Array(4), new Float64Array(2),
  new BigInt64Array(1), shared, new Uint8Array(shared), new DataView(shared)] as const;
const listings: string[] = inputs.map((input) => nibhex(input, options));

const encoder = new NibhexEncoder(options);
const pieces = inputs.map((input) => encoder.encode(input));
const destination = new Uint8Array(size);
const { read, written }: { read: number; written: number } = encoder.encodeInto(bytes, destination);
const last = encoder.finish();
const lineEnd: 'lf' | 'crlf' = encoder.lineEnd;

// What the encoder gives goes wherever TextEncoder's output does: a Blob's
// part, a BufferSource.
const blob = new Blob([...pieces, last, new TextEncoder().encode('\n')]);
const source: BufferSource = last;
export async function digest(): Promise<ArrayBuffer> {
  return crypto.subtle.digest('SHA-256', pieces[0]);
}

export async function listStream(input: ReadableStream<Uint8Array>): Promise<Blob> {
  const stream = new NibhexEncoderStream({ lineEnd: 'lf' });
  const streamLineEnd: 'lf' | 'crlf' = stream.lineEnd;
  const chunks: BlobPart[] = [streamLineEnd];
  const reader = input.pipeThrough(stream).getReader();
  for (let r = await reader.read(); !r.done; r = await reader.read()) chunks.push(r.value);
  return new Blob(chunks);
}

// @ts-expect-error: line ends are 'lf' or 'crlf'
nibhex(bytes, { lineEnd: 'cr' });
// @ts-expect-error: options are an object
nibhex(bytes, 'crlf');
// @ts-expect-error: no such option
nibhex(bytes, { lineend: 'crlf' });
// @ts-expect-error: a string is not bytes
nibhex('text');

export { listings, read, written, lineEnd, blob, source, kernel };
