#!/usr/bin/env node
// nibhex for Node.js: the WebAssembly build beside this file, with this
// process's standard input, output, error and arguments (which it ignores).
import { fileURLToPath } from 'node:url';
import { run } from './run.mjs';

await run(fileURLToPath(new URL('./nibhex.wasm', import.meta.url)), ['nibhex', ...process.argv.slice(2)]);
