// The library under Node.js, with its addon and its WebAssembly module side
// by side in one process, against Node's own hex and its floor, on random
// bytes of 1 byte, 1 KiB, 64 KiB and 64 MiB; its goals at 64 KiB and 64 MiB;
// and the time from importing it to its first listing, in fresh processes.
//
//   node --expose-gc bench/js.mjs [rounds=9]
//
// Takes the library from NIBHEX_NPM_DIR (default build/wasm32-wasi/npm): the
// Node.js entry (node.js), whose addon lists, and the portable module
// (index.js), whose WebAssembly does. Every row is per input byte (for 1
// byte: per call), the median of interleaved rounds; each round runs a row
// as many times as make about 64 MiB of input (at most 2^20 calls), so
// that small inputs are timed over many calls.
//   hex         Buffer.toString('hex')
//   floor       Buffer.toString('latin1') on the listing's bytes, ready:
//               making that string, the least a one-shot listing can cost
//   nibhex      nibhex(bytes), the one-shot listing
//   encodeInto  NibhexEncoder.encodeInto into a reused Uint8Array; with the
//               addon, the C library's own time and a call's
//   encode      NibhexEncoder.encode, a new Uint8Array each call
// Each of the last three with the addon, then ("wasm") the module.
// Goals: encodeInto at least 5x hex with the addon; nibhex within 1.3x the
// floor, or within the floor and 1.2x the C library's time (encodeInto)
// where the floor is that close to it; nibhex of 1 byte no slower than the
// module's.
import { randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const rounds = Number(process.argv[2] ?? 9);
const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const url = pathToFileURL(resolve(npmDir, 'node.js')).href;
const lib = await import(url);
const wasm = await import(pathToFileURL(resolve(npmDir, 'index.js')).href);
if (wasm.nibhexKernel() !== 'simd128') throw new Error(`index.js lists with ${wasm.nibhexKernel()}, not simd128`);

const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rows = ['hex', 'floor', 'nibhex', 'nibhex wasm', 'encodeInto', 'encodeInto wasm', 'encode', 'encode wasm'];

console.log(`node ${process.version}, the addon's kernel: ${lib.nibhexKernel()}, ${rounds} rounds, ns per input ` +
  "byte (x: Buffer hex's time over the row's)");
console.log(['size', ...rows.map((row) => row.padStart(16))].join(''));
const goals = [];
for (const [label, size] of [['1 B', 1], ['1 KiB', 1 << 10], ['64 KiB', 64 << 10], ['64 MiB', 64 << 20]]) {
  const bytes = randomBytes(size);
  const listingSize = lib.nibhexLength(size);
  const ready = Buffer.from(lib.nibhex(bytes), 'latin1');  // the listing's own bytes
  const destination = new Uint8Array(listingSize);
  const calls = Math.min(1 << 20, Math.max(1, Math.floor((64 << 20) / size)));
  const run = {
    hex: () => bytes.toString('hex'),
    floor: () => ready.toString('latin1'),
    nibhex: () => lib.nibhex(bytes),
    'nibhex wasm': () => wasm.nibhex(bytes),
    encodeInto: () => new lib.NibhexEncoder().encodeInto(bytes, destination),
    'encodeInto wasm': () => new wasm.NibhexEncoder().encodeInto(bytes, destination),
    encode: () => new lib.NibhexEncoder().encode(bytes),
    'encode wasm': () => new wasm.NibhexEncoder().encode(bytes),
  };
  const times = Object.fromEntries(rows.map((row) => [row, []]));
  for (let round = 0; round < rounds + 1; round++) {
    for (const row of rows) {
      const start = process.hrtime.bigint();
      for (let i = 0; i < calls; i++) run[row]();
      // The first round warms up and is not counted.
      if (round > 0) times[row].push(Number(process.hrtime.bigint() - start) / (calls * size));
    }
  }
  const ns = Object.fromEntries(rows.map((row) => [row, median(times[row])]));
  console.log([label.padEnd(6), ...rows.map((row) => `${ns[row].toFixed(3)} (${(ns.hex / ns[row]).toFixed(2)}x)`
    .padStart(16))].join(''));
  if (size === 1) {
    goals.push([`nibhex() of 1 byte, ns a call: addon ${ns.nibhex.toFixed(0)}, wasm ${ns['nibhex wasm'].toFixed(0)}`,
      ns.nibhex <= ns['nibhex wasm']]);
  } else if (size >= 64 << 10) {
    goals.push([`${label}: encodeInto ${(ns.hex / ns.encodeInto).toFixed(1)}x hex (>= 5)`, ns.hex / ns.encodeInto >= 5]);
    const over = ns.nibhex / ns.floor;
    const bound = ns.floor + 1.2 * ns.encodeInto;
    goals.push([`${label}: nibhex ${over.toFixed(2)}x the floor (<= 1.3), or ${ns.nibhex.toFixed(3)} ns against ` +
      `the floor and 1.2x the C library's ${bound.toFixed(3)}`, over <= 1.3 || ns.nibhex <= bound]);
  }
}
for (const [goal, met] of goals) console.log(`${met ? 'met    ' : 'NOT MET'}  ${goal}`);

// What the one-shots leave behind: the memory of ArrayBuffers (WebAssembly's
// included) now, and after the garbage collector has run (node --expose-gc).
const mib = (n) => `${(n / 2 ** 20).toFixed(1)} MiB`;
if (typeof globalThis.gc === 'function') {
  const held = process.memoryUsage().arrayBuffers;
  for (let i = 0; i < 3; i++) {
    globalThis.gc();
    await new Promise((resolve) => setTimeout(resolve, 10));  // weak references clear between tasks
  }
  console.log(`array buffers after the runs: ${mib(held)}, after collections: ${mib(process.memoryUsage().arrayBuffers)}`);
}

// Import and first listing, in new processes.
const empty = join(mkdtempSync(join(tmpdir(), 'nibhex-bench-')), 'empty.mjs');
writeFileSync(empty, 'export default 0;\n');
const script = `const t0 = performance.now(); await import(${JSON.stringify(pathToFileURL(empty).href)});
  const t1 = performance.now(); const { nibhex } = await import(${JSON.stringify(url)});
  const out = nibhex(new Uint8Array(1)); console.log(t1 - t0, performance.now() - t1, out.length);`;
const loader = [];
const starts = [];
for (let i = 0; i < rounds; i++) {
  const child = spawnSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' });
  const [empty, library] = child.stdout.split(' ').map(Number);
  loader.push(empty);
  starts.push(library);
}
const summary = (values) => `median ${median(values).toFixed(2)} ms, fastest ${Math.min(...values).toFixed(2)}, ` +
  `slowest ${Math.max(...values).toFixed(2)}`;
console.log(`an empty module's import (the loader's start): ${summary(loader)}`);
console.log(`then the library's import and first listing: ${summary(starts)}`);
