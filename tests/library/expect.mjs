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
const notOption = (key) => `TypeError: nibhex: "${key}" is not an option; the options are: lineEnd`;
const notCount = (what) => `RangeError: nibhex: a byte count is a whole number from 0 up, not ${what}`;
const tooSmall = (room, need) => `RangeError: nibhex: encodeInto's destination has room for ${room} ` +
  `character${room === 1 ? '' : 's'}, ` +
  `and the next byte's listing takes ${need}; a destination of 10 or more always takes a byte, untouched`;
const gone = ': its memory was transferred away';

export const misuseErrors = {
  ...Object.fromEntries(Object.entries({
    string: 'the string "bytes"', number: 'the number 42', null: 'null', undefined: 'undefined',
    array: 'an Array', object: 'an Object', Blob: 'a Blob', 'fake ArrayBuffer': 'an Object',
    'a detached ArrayBuffer': `a detached ArrayBuffer${gone}`,
    'a Uint8Array over one': `a Uint8Array over a detached ArrayBuffer${gone}`,
    'a DataView over one': `a DataView over a detached ArrayBuffer${gone}`,
  }).flatMap(([name, what]) => [[`nibhex(${name})`, notBytes(what)], [`encode(${name})`, notBytes(what)]])),
  'nibhex()': notBytes('undefined'),
  ...Object.fromEntries(Object.entries({
    "'crlf'": 'TypeError: nibhex: options are an object such as { lineEnd: \'crlf\' }, not the string "crlf"',
    '{ lineend }': notOption('lineend'),
    '{ crlf: true }': notOption('crlf'),
    '42': 'TypeError: nibhex: options are an object such as { lineEnd: \'crlf\' }, not the number 42',
    "{ lineEnd: 'cr' }": 'TypeError: nibhex: lineEnd must be \'lf\' or \'crlf\', not the string "cr"',
  }).flatMap(([name, error]) => ['nibhex', 'nibhexLength', 'NibhexEncoder', 'NibhexEncoderStream']
    .map((where) => [`${where} options ${name}`, error]))),
  'options null': 'no error: \tNIBHEX\t00\n',
  ...Object.fromEntries(['NibhexEncoder', 'NibhexEncoderStream'].flatMap((what) => [
    [`${what} lineEnd, none`, 'lf'], [`${what} lineEnd, lf`, 'lf'], [`${what} lineEnd, crlf`, 'crlf']])),
  'encodeInto an Array': 'TypeError: nibhex: encodeInto writes into a Uint8Array, not an Array',
  'encodeInto a Uint16Array': 'TypeError: nibhex: encodeInto writes into a Uint8Array, not a Uint16Array',
  'nibhexLength(-1)': notCount('the number -1'),
  'nibhexLength(1.5)': notCount('the number 1.5'),
  "nibhexLength('10')": notCount('the string "10"'),
  'nibhexLength(null)': notCount('null'),
  'nibhexLength(10n)': notCount('the bigint 10n'),
  'nibhexLength(2 ** 53)': notCount('the number 9007199254740992'),
  'nibhexLength(MAX_SAFE_INTEGER)': 'RangeError: nibhex: the listing\'s length for 9007199254740991 bytes is past ' +
    'Number.MAX_SAFE_INTEGER (9007199254740991), where numbers are no longer exact',
  'nibhexLength(the largest)': 'no error: 9007199254740990',
  'encode after finish': FINISHED,
  'encodeInto after finish': FINISHED,
  'finish after finish': FINISHED,
  ...Object.fromEntries(['lf', 'crlf'].flatMap((lineEnd) => [0, 1, 15].flatMap((column) => {
    const need = column === 0 ? 10 : column === 15 ? (lineEnd === 'crlf' ? 4 : 3) : 2;
    return [[`encodeInto ${need - 1} at column ${column}, ${lineEnd}`, tooSmall(need - 1, need)],
      [`encodeInto ${need} at column ${column}, ${lineEnd}`, `{"read":1,"written":${need}}, written`]];
  }))),
  'encodeInto nothing into nothing': '{"read":0,"written":0}',
  'stream fed a string, writable': notBytes('the string "not bytes"'),
  'stream fed a string, readable': notBytes('the string "not bytes"'),
};
