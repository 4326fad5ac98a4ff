// Where the library's time goes under Node.js, on random bytes of 64 KiB and
// 64 MiB: each step of a listing timed alone, beside the whole calls and
// Node's own hex.
//
//   node bench/js-parts.mjs [rounds=9]
//
// Takes the library from NIBHEX_NPM_DIR (default build/wasm32-wasi/npm) and
// its WebAssembly encoder from the same file. Medians of rounds, ns per
// input byte; each round runs a row as many times as make about 256 MiB of
// input. 64 MiB goes through the module a block (128 KiB) at a time, as
// encodeInto() does.
//   copy in     the input into the module's memory (Uint8Array.set)
//   kernel      the module's listing of it, into its own memory
//   copy out    the listing out of the module's memory (Uint8Array.set)
//   string      a string of the whole listing, as nibhex() makes it
//               (Buffer's latin1Slice; from the module's memory at 64 KiB)
//   encodeInto  NibhexEncoder.encodeInto into a reused Uint8Array
//   nibhex      nibhex(bytes), the one-shot string
//   hex         Buffer.toString('hex'); toHex: Uint8Array.prototype.toHex
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const rounds = Number(process.argv[2] ?? 9);
const file = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm', 'index.js');
const lib = await import(pathToFileURL(file).href);
const base64 = readFileSync(file, 'utf8').match(/const ENCODER_WASM = '([^']+)'/)[1];
const exports = new WebAssembly.Instance(new WebAssembly.Module(Buffer.from(base64, 'base64')), {}).exports;
exports._initialize();
const block = exports.nibhex_block_size();
const inputAt = exports.nibhex_input();
const outputAt = exports.nibhex_output();
const input = new Uint8Array(exports.memory.buffer, inputAt, block);
const output = new Uint8Array(exports.memory.buffer, outputAt, exports.nibhex_output_size());
const latin1Slice = Buffer.prototype.latin1Slice;
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log(`node ${process.version}, ${rounds} rounds, ns per input byte`);
const rows = ['copy in', 'kernel', 'copy out', 'string', 'encodeInto', 'nibhex', 'hex', 'toHex'];
console.log(['size', ...rows.map((row) => row.padStart(11))].join(''));
for (const [label, size] of [['64 KiB', 64 << 10], ['64 MiB', 64 << 20]]) {
  const bytes = randomBytes(size);
  const pieces = [];
  for (let at = 0; at < size; at += block) pieces.push(bytes.subarray(at, Math.min(size, at + block)));
  const piece = pieces[0];
  const written = exports.nibhex_put(0, 0, inputAt, piece.length, outputAt, output.length, 0);
  const destination = new Uint8Array(lib.nibhexLength(size));
  // Each step once for every block of the input, so that 64 MiB is timed as
  // encodeInto() meets it: the copy out into a destination past the caches.
  const run = {
    'copy in': () => { for (const p of pieces) input.set(p); },
    kernel: () => { for (const p of pieces) exports.nibhex_put(0, 0, inputAt, p.length, outputAt, output.length, 0); },
    'copy out': () => {
      for (let i = 0, o = 0; i < pieces.length; i++, o += written) destination.set(output.subarray(0, written), o);
    },
    string: size <= block ? () => latin1Slice.call(output, 0, written)
      : () => latin1Slice.call(destination, 0, destination.length),
    encodeInto: () => new lib.NibhexEncoder().encodeInto(bytes, destination),
    nibhex: () => lib.nibhex(bytes),
    hex: () => bytes.toString('hex'),
    toHex: typeof bytes.toHex === 'function' ? () => bytes.toHex() : null,
  };
  const calls = Math.max(1, Math.floor((256 << 20) / size));
  const cells = rows.map((row) => {
    if (run[row] === null) return '-';
    const times = [];
    for (let round = 0; round <= rounds; round++) {
      const start = process.hrtime.bigint();
      for (let i = 0; i < calls; i++) run[row]();
      if (round > 0) times.push(Number(process.hrtime.bigint() - start) / (calls * size));
    }
    return median(times).toFixed(3);
  });
  console.log([label.padEnd(6), ...cells.map((cell) => cell.padStart(11))].join(''));
}
