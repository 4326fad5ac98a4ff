// The library (the npm package's Node.js entry, node.js) under Node.js:
// every case through every way it lists, against the native program's
// listing, and its errors.
//
//   NIBHEX_NPM_DIR=build/wasm32-wasi/npm NIBHEX_NATIVE=build/release/nibhex \
//     NIBHEX_ENCODER=native node --test tests/library/library.test.mjs
//
// NIBHEX_ENCODER says which encoder must run: 'native', the C library's
// addon; 'wasm' (with NIBHEX_PORTABLE=1, which must keep the addon out);
// 'script' under node --jitless, which has no WebAssembly, so that the plain
// JavaScript one lists; or 'wasm-bare': the WebAssembly one, with the
// engine's Buffer and Uint8Array.fromBase64 hidden while the first listing
// loads it, as in an engine with neither (its module is then decoded by
// atob, and its listings made strings by TextDecoder).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { cases, listEveryWay, listEveryType, misuses } from './cases.mjs';
import { reference, typedBytes, misuseErrors } from './expect.mjs';

const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const expected = process.env.NIBHEX_ENCODER ?? 'native';
const TEST = { timeout: 120_000 };

// Every module compiled, seen from before the library is loaded (bytes that
// do not compile are not counted: the library would fall back silently).
const compiled = [];
if (typeof WebAssembly === 'object') {
  const Module = WebAssembly.Module;
  WebAssembly.Module = function (bytes) {
    const module = new Module(bytes);
    compiled.push(bytes.length);
    return module;
  };
}
const libraryUrl = pathToFileURL(resolve(npmDir, 'node.js')).href;
const lib = await import(libraryUrl);

// The first listing, with what the engine lacks in the 'wasm-bare' way
// hidden, and atob watched; given back for the checks, which use Buffer.
function firstListing() {
  if (expected !== 'wasm-bare') return lib.nibhex(Uint8Array.of(0x48, 0x69));
  const { Buffer: buffer, atob } = globalThis;
  const fromBase64 = Object.getOwnPropertyDescriptor(Uint8Array, 'fromBase64');
  let decoded = 0;
  globalThis.Buffer = undefined;
  delete Uint8Array.fromBase64;
  globalThis.atob = (text) => { decoded++; return atob(text); };
  let listing;
  try {
    listing = lib.nibhex(Uint8Array.of(0x48, 0x69));
  } finally {
    globalThis.Buffer = buffer;
    globalThis.atob = atob;
    if (fromBase64) Object.defineProperty(Uint8Array, 'fromBase64', fromBase64);
  }
  assert.equal(decoded, 1, 'the encoder was decoded by atob');
  return listing;
}

const C_KERNELS = ['avx512vbmi', 'avx512bw', 'avx2blocks', 'avx2', 'sse2', 'neon'];

test(`the ${expected} encoder lists`, () => {
  const listing = firstListing();
  assert.equal(listing, '\tNIBHEX\t8496\n');
  if (expected === 'native') {
    assert.ok(C_KERNELS.includes(lib.nibhexKernel()), `the addon lists, not ${lib.nibhexKernel()}`);
    assert.equal(compiled.length, 0, 'no WebAssembly was compiled');
  } else if (expected.startsWith('wasm')) {
    assert.equal(lib.nibhexKernel(), 'simd128');
    assert.equal(compiled.length, 1, 'the WebAssembly encoder was compiled once');
  } else {
    assert.equal(lib.nibhexKernel(), 'javascript');
    assert.equal(typeof WebAssembly, 'undefined', 'run under node --jitless');
  }
});

test('every case, every way, both line ends, as the native program lists it', TEST, async () => {
  let seed = 1;
  for (const [name, bytes] of Object.entries(cases())) {
    for (const lineEnd of ['lf', 'crlf']) {
      const want = reference(bytes, lineEnd);
      assert.equal(lib.nibhexLength(bytes.length, { lineEnd }), want.length, `${name}, ${lineEnd}: length`);
      for (const [way, got] of Object.entries(await listEveryWay(lib, bytes, lineEnd, seed++))) {
        assert.ok(Buffer.from(got).equals(want), `${name}, ${lineEnd}, ${way}`);
      }
    }
  }
});

test('every kind of bytes is listed by its bytes', TEST, () => {
  const want = reference(typedBytes, 'lf').toString('latin1');
  const got = listEveryType(lib);
  assert.ok(got.SharedArrayBuffer, 'SharedArrayBuffer was tried');
  for (const [type, listing] of Object.entries(got)) assert.equal(listing, want, type);
  assert.equal(lib.nibhex(Buffer.from(typedBytes)), want, 'Buffer');
});

// A bundler's Buffer may have a latin1Slice that is not Node's: the library
// must try it before it trusts it, or every listing would be what it makes.
test('a Buffer whose latin1Slice differs from Node\'s is left alone', TEST, async () => {
  const buffer = globalThis.Buffer;
  globalThis.Buffer = { prototype: { latin1Slice: () => '' } };
  try {
    const fresh = await import(`${libraryUrl}?beside-another-buffer`);
    const bytes = cases()['random 300007'];
    assert.equal(fresh.nibhex(Uint8Array.of(0x48, 0x69)), '\tNIBHEX\t8496\n');
    assert.ok(buffer.from(fresh.nibhex(bytes), 'latin1').equals(reference(bytes, 'lf')), 'more than a block');
  } finally {
    globalThis.Buffer = buffer;
  }
});

test('misuses throw errors that say what was wrong', TEST, async () => {
  assert.deepEqual(await misuses(lib), misuseErrors);
});

test('an input whose listing is longer than a string can be is refused before any work', TEST, () => {
  // V8's longest string is 2^29 - 24 characters on 64-bit machines.
  const limit = 2 ** 29 - 24;
  const fits = 209510590;  // 13094411 full lines of 41 characters and one of 14 bytes, 37
  assert.ok(lib.nibhexLength(fits) <= limit && lib.nibhexLength(fits + 1) > limit);
  // Zeroed memory that is never touched: the check comes before the listing.
  const tooLong = new Uint8Array(fits + 1);
  assert.throws(() => lib.nibhex(tooLong), {
    name: 'RangeError',
    message: `nibhex: the listing of ${fits + 1} bytes would be ${lib.nibhexLength(fits + 1)} characters, longer ` +
      `than this engine's longest string (${limit}); at most ${fits} bytes fit in one. List longer inputs in ` +
      'pieces with NibhexEncoder or NibhexEncoderStream.',
  });
  // The encoder takes it in pieces.
  const encoder = new lib.NibhexEncoder();
  const destination = new Uint8Array(1 << 16);
  const { read, written } = encoder.encodeInto(tooLong.subarray(0, 1 << 20), destination);
  // Its last line stays open: nibhexLength counts the line end that closes it.
  const open = (n) => lib.nibhexLength(n) - (n % 16 === 0 ? 0 : 1);
  assert.equal(written, open(read));
  assert.ok(written <= destination.length && open(read + 1) > destination.length);
});

// The addon's callers cannot see that a chunk and its destination are views
// of the same memory: each call lists the bytes as they were before it.
test('encodeInto a destination over its own chunk lists the chunk as it was', TEST, () => {
  const bytes = cases()['random 4097'];
  for (const lineEnd of ['lf', 'crlf']) {
    const want = reference(bytes, lineEnd);
    const open = want.length - (lineEnd === 'crlf' ? 2 : 1);  // the last line, of one byte, is not closed
    for (const [layout, chunkAt, destinationAt] of [
      ['the same start', 0, 0], ['the chunk after its start', 5000, 0], ['the chunk before its start', 0, 7],
      ['the chunk at its end', want.length - bytes.length, 0],
    ]) {
      const memory = new Uint8Array(want.length + 5000);
      memory.set(bytes, chunkAt);
      const { read, written } = new lib.NibhexEncoder({ lineEnd }).encodeInto(memory.subarray(chunkAt,
        chunkAt + bytes.length), memory.subarray(destinationAt, destinationAt + open));
      assert.deepEqual({ read, written }, { read: bytes.length, written: open }, `${layout}, ${lineEnd}`);
      assert.ok(Buffer.from(memory.subarray(destinationAt, destinationAt + open)).equals(want.subarray(0, open)),
        `${layout}, ${lineEnd}`);
    }
  }
});

// The addon's two ways to a string, whichever the library takes on this
// Node.js at each length: copied into V8's heap, and (where Node.js has them
// stable) over the addon's own memory.
test('the addon makes the same string both ways', { ...TEST, skip: expected !== 'native' && 'the addon is off' }, () => {
  const addon = createRequire(import.meta.url)(resolve(npmDir, 'prebuilds', `${process.platform}-${process.arch}`,
    'nibhex.node'));
  const [major, minor] = process.versions.node.split('.').map(Number);
  assert.equal(addon.externalStrings, major > 22 || (major === 22 && minor >= 14), 'external strings where stable');
  for (const [name, bytes] of Object.entries(cases())) {
    for (const lineEnd of ['lf', 'crlf']) {
      const want = reference(bytes, lineEnd).toString('latin1');
      for (const external of [false, true]) {
        const flags = (lineEnd === 'crlf' ? 1 : 0) | (external ? 2 : 0);
        assert.equal(addon.string(bytes, flags), want, `${name}, ${lineEnd}, external ${external}`);
      }
    }
  }
});

// Each worker thread loads the library, and with it the addon, in an
// environment of its own; the addon's state is each one's, and goes with it.
test('worker threads list at once, each with its own encoder', TEST, async () => {
  const { Worker } = await import('node:worker_threads');
  const bytes = cases()['random 100003'];
  const want = reference(bytes, 'crlf').toString('latin1');
  const code = `const { parentPort, workerData } = require('node:worker_threads');
    import(workerData.url).then((lib) => {
      const encoder = new lib.NibhexEncoder({ lineEnd: 'crlf' });
      const pieces = [];
      for (let at = 0; at < workerData.bytes.length; at += 7) pieces.push(encoder.encode(workerData.bytes.subarray(at, at + 7)));
      pieces.push(encoder.finish());
      parentPort.postMessage([lib.nibhexKernel(), lib.nibhex(workerData.bytes, { lineEnd: 'crlf' }),
        Buffer.concat(pieces).toString('latin1')]);
    });`;
  const runs = Array.from({ length: 4 }, () => new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true, workerData: { url: libraryUrl, bytes } });
    worker.once('message', (message) => worker.terminate().then(() => resolve(message)));
    worker.once('error', reject);
  }));
  for (const [kernel, oneShot, pieces] of await Promise.all(runs)) {
    assert.equal(kernel, lib.nibhexKernel());
    assert.ok(oneShot === want && pieces === want, 'the listing in a worker');
  }
});
