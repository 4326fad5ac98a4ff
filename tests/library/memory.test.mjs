// Large listings made and dropped, one after another, give their memory
// back: the process's resident memory stays within a generous bound. A
// string over the addon's memory is one whose size V8's collector would not
// otherwise see (its heap holds only the string's head), and forty of them
// piled up would take 7 GB.
//
//   NIBHEX_NPM_DIR=build/wasm32-wasi/npm NIBHEX_ENCODER=native \
//     node --test tests/library/memory.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const lib = await import(pathToFileURL(resolve(npmDir, 'node.js')).href);
const expected = process.env.NIBHEX_ENCODER ?? 'native';

const MiB = 2 ** 20;
// Each listing of 64 MiB is 168 MiB; the input, a few listings not yet
// collected and Node.js itself fit in this.
const BOUND = 2048 * MiB;

test(`forty listings of 64 MiB, made and dropped, stay within ${BOUND / MiB} MiB (${expected})`, { timeout: 240_000 },
  () => {
    assert.equal(lib.nibhexKernel() === 'simd128', expected !== 'native', `the ${expected} encoder lists`);
    const bytes = new Uint8Array(64 * MiB);
    for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i >> 12;
    const length = lib.nibhexLength(bytes.length);
    let peak = 0;
    for (let i = 0; i < 40; i++) {
      assert.equal(lib.nibhex(bytes).length, length);
      peak = Math.max(peak, process.memoryUsage.rss());
    }
    assert.ok(peak < BOUND, `the resident memory peaked at ${Math.round(peak / MiB)} MiB`);
  });
