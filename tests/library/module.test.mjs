// The library's WebAssembly module alone, as its one call can be misused:
// nibhex_put lists only into its output buffer or into the memory past the
// module's own data, and given any other address writes nothing there.
//
//   NIBHEX_MODULE=build/wasm32-wasi/nibhex_web.wasm node --test tests/library/module.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const bytes = readFileSync(process.env.NIBHEX_MODULE ?? 'build/wasm32-wasi/nibhex_web.wasm');
const TEST = { timeout: 60_000 };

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
  assert.equal(m.nibhex_put(0, 0, input, 16, output), listing.length);
  assert.equal(text(output, listing.length), listing);
  m.memory.grow(1);
  assert.equal(m.nibhex_put(0, 0, input, 16, free), listing.length);
  assert.equal(text(free, listing.length), listing);

  // Anywhere in the module's own data, or past the memory's end: nothing
  // there. (The bytes around the address are compared, not all of the data,
  // which holds the call's own stack.)
  const end = m.memory.buffer.byteLength;
  for (const [name, at] of [['address 0', 0], ['address 1024', 1024], ['the input buffer', input],
    ['inside the input buffer', input + 1000], ['inside the output buffer', output + 1],
    ['further in the output buffer', output + 5000]]) {
    const before = new Uint8Array(m.memory.buffer.slice(at, at + 64));
    assert.equal(m.nibhex_put(0, 0, input, 16, at), 0, name);
    assert.deepEqual(new Uint8Array(m.memory.buffer.slice(at, at + 64)), before, `${name}: written`);
  }
  assert.equal(m.nibhex_put(0, 0, input, 16, end - 1), 0, 'no room for a byte at the memory\'s end');
  assert.equal(m.nibhex_put(0, 0, input, 16, end + 16), 0, 'past the memory');
});
