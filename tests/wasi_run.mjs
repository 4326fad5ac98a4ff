// Runs a test program or nibhex built for WASI under Node.js:
//   node wasi_run.mjs program.wasm [arguments...]
import { resolve } from 'node:path';
import { run } from '../js/run.mjs';

const [wasm, ...args] = process.argv.slice(2);
await run(resolve(wasm), [wasm, ...args]);
