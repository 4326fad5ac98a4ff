// What the library's tests expect, on the Node.js side: the native program's
// listing, and the error each misuse in cases.mjs must give.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';

const native = resolve(process.env.NIBHEX_NATIVE ?? 'build/release/nibhex');

// The native program's listing of bytes, with LF or CR LF line ends.
export function reference(bytes, lineEnd) {
  const run = spawnSync(native, { input: bytes, maxBuffer: 1 << 30, timeout: 60_000 });
  assert.equal(run.status, 0, `${native}: ${run.error ?? run.stderr}`);
  return lineEnd === 'crlf' ? Buffer.from(run.stdout.toString('latin1').replaceAll('\n', '\r\n'), 'latin1') : run.stdout;
}

// The bytes that listEveryType lists in every type.
export const typedBytes = Uint8Array.from({ length: 40 }, (_, i) => (i * 37) & 255);

const BYTES = '(a Uint8Array, another typed array, a DataView or an ArrayBuffer)';
const notBytes = (what) => `TypeError: nibhex: expected bytes ${BYTES}, not ${what}`;
const FINISHED = 'TypeError: nibhex: this encoder has finished its listing; make a new one';

export const misuseErrors = {
  ...Object.fromEntries(Object.entries({
    string: 'the string "bytes"', number: 'number 42', null: 'null', undefined: 'undefined undefined',
    array: 'an Array', object: 'an Object', Blob: 'a Blob', 'fake ArrayBuffer': 'an Object',
  }).flatMap(([name, what]) => [[`nibhex(${name})`, notBytes(what)], [`encode(${name})`, notBytes(what)]])),
  'lineEnd cr': 'TypeError: nibhex: lineEnd must be \'lf\' or \'crlf\', not the string "cr"',
  'encodeInto an Array': 'TypeError: nibhex: encodeInto writes into a Uint8Array, not an Array',
  'nibhexLength(-1)': 'RangeError: nibhex: a byte count is a whole number from 0 up, not number -1',
  'nibhexLength(1.5)': 'RangeError: nibhex: a byte count is a whole number from 0 up, not number 1.5',
  'encode after finish': FINISHED,
  'encodeInto after finish': FINISHED,
  'finish after finish': FINISHED,
  'encodeInto 9 at a line start': 'read 0, written 0, untouched',
  'stream fed a string, writable': notBytes('the string "not bytes"'),
  'stream fed a string, readable': notBytes('the string "not bytes"'),
};
