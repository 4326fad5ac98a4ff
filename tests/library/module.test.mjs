// The library's WebAssembly module alone, as its calls can be misused:
// nibhex_put lists only into its output buffer or into the memory past the
// module's own data, and given any other address writes nothing there; and
// what the library's index.js takes from it rather than working out.
//
//   NIBHEX_MODULE=build/wasm32-wasi/nibhex_web.wasm node --test tests/library/module.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const bytes = readFileSync(process.env.NIBHEX_MODULE ?? 'build/wasm32-wasi/nibhex_web.wasm');
const TEST = { timeout: 60_000 };
const ROOM = 2 ** 31 - 1;  // more than any memory here: the module's bounds alone hold

function instance() {
  const { exports } = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  return exports;
}

test('nibhex_put writes only into its output buffer or free memory', TEST, () => {
  const m = instance();
  const input = m.nibhex_input();
  const output = m.nibhex_output();
  const free = Number(m.nibhex_free_memory());
  new Uint8Array(m.memory.buffer, input, 16).set([0x48, 0x69, 0x0a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
  const listing = '\tNIBHEX\t8496A0102030405060708090A0B0C0D0\n';
  const text = (at, n) => new TextDecoder().decode(new Uint8Array(m.memory.buffer, at, n));

  // Where it may write: the listing is right.
  assert.equal(m.nibhex_put(0, 0, input, 16, output, ROOM, 0), listing.length);
  assert.equal(text(output, listing.length), listing);
  m.memory.grow(1);
  assert.equal(m.nibhex_put(0, 0, input, 16, free, ROOM, 0), listing.length);
  assert.equal(text(free, listing.length), listing);

  // Anywhere in the module's own data, or past the memory's end: nothing
  // there. (The bytes around the address are compared, not all of the data,
  // which holds the call's own stack.)
  const end = m.memory.buffer.byteLength;
  for (const [name, at] of [['address 0', 0], ['address 1024', 1024], ['the input buffer', input],
    ['inside the input buffer', input + 1000], ['inside the output buffer', output + 1],
    ['further in the output buffer', output + 5000]]) {
    const before = new Uint8Array(m.memory.buffer.slice(at, at + 64));
    assert.equal(m.nibhex_put(0, 0, input, 16, at, ROOM, 0), 0, name);
    assert.deepEqual(new Uint8Array(m.memory.buffer.slice(at, at + 64)), before, `${name}: written`);
  }
  assert.equal(m.nibhex_put(0, 0, input, 16, end - 1, ROOM, 0), 0, 'no room for a byte at the memory\'s end');
  assert.equal(m.nibhex_put(0, 0, input, 16, end + 16, ROOM, 0), 0, 'past the memory');
});

test('nibhex_put takes the room given, closes the last line when asked, and says what it did', TEST, () => {
  const m = instance();
  const input = m.nibhex_input();
  const output = m.nibhex_output();
  new Uint8Array(m.memory.buffer, input, 3).set([0x48, 0x69, 0x0a]);
  const text = (n) => new TextDecoder().decode(new Uint8Array(m.memory.buffer, output, n));
  const outcome = () => {
    const words = new Int32Array(m.memory.buffer, m.nibhex_outcome(), 3);
    return { read: words[0], column: words[1], status: words[2] };
  };
  // what, [column, crlf, n, room, finish], the listing, and the outcome: bytes read, column after, status
  for (const [what, args, listing, after] of [
    ['all, with the finish', [0, 0, 3, ROOM, 1], '\tNIBHEX\t8496A0\n', { read: 3, column: 0, status: 0 }],
    ['all, CR LF, from column 14', [14, 1, 3, ROOM, 1], '8496\r\n\tNIBHEX\tA0\r\n', { read: 3, column: 0, status: 0 }],
    ['all, the line left open', [0, 0, 3, ROOM, 0], '\tNIBHEX\t8496A0', { read: 3, column: 3, status: 0 }],
    ['as many as fit', [0, 0, 3, 13, 1], '\tNIBHEX\t8496', { read: 2, column: 2, status: 1 }],
    ['all, but not the finish', [0, 0, 3, 14, 1], '\tNIBHEX\t8496A0', { read: 3, column: 3, status: -1 }],
    ['not one byte', [0, 0, 3, 9, 0], '', { read: 0, column: 0, status: -1 }],
    ['a finish alone', [5, 1, 0, 2, 1], '\r\n', { read: 0, column: 0, status: 0 }],
    ['a column out of range', [16, 0, 3, ROOM, 1], '', { read: 0, column: 16, status: -3 }],
  ]) {
    const [col, crlf, n, room, finish] = args;
    const written = m.nibhex_put(col, crlf, input, n, output, room, finish);
    assert.equal(text(written), listing, what);
    assert.deepEqual(outcome(), after, what);
  }
});

test('nibhex_size counts what nibhex_put writes, exactly up to 2^53', TEST, () => {
  const m = instance();
  const input = m.nibhex_input();
  const output = m.nibhex_output();
  const block = m.nibhex_block_size();
  for (const column of [0, 1, 15]) {
    for (const crlf of [0, 1]) {
      for (const finish of [0, 1]) {
        for (const n of [0, 1, 15, 16, 17, block - 1, block]) {
          const written = m.nibhex_put(column, crlf, input, n, output, ROOM, finish);
          assert.equal(m.nibhex_size(column, crlf, n, finish), written, `${n} bytes from ${column}, ${crlf}, ${finish}`);
        }
      }
    }
  }
  // Past what a 32-bit size_t counts: blocks are counted apart. Sixteen
  // bytes bring 42 characters with CR LF; an open last line, its line end.
  const lines = 2 ** 40;
  assert.equal(m.nibhex_size(0, 1, 16 * lines + 3, 1), 42 * lines + 8 + 6 + 2);
  assert.equal(m.nibhex_size(7, 0, 16 * lines + 9, 0), 41 * lines + 19);
  assert.equal(m.nibhex_size(0, 0, 3515004587215995, 1), 9007199254740990);  // the largest below 2^53
  for (const [what, args] of [['a length past 2^53', [0, 0, 3515004587215996, 1]], ['2^53 bytes', [0, 0, 2 ** 53, 0]],
    ['a negative count', [0, 0, -1, 0]], ['NaN', [0, 0, NaN, 0]], ['a column out of range', [16, 0, 1, 0]]]) {
    assert.equal(m.nibhex_size(...args), -1, what);
  }
});
