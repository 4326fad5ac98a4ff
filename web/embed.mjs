// Writes the page's encoder script: the WebAssembly module as base64 in a
// classic script, which a page opened from a file:// address can load
// (fetching the .wasm itself is refused there).
//   node embed.mjs encoder.wasm nibhex-encoder.js
import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, out] = process.argv.slice(2);
const base64 = readFileSync(wasm).toString('base64');
writeFileSync(out, `// The nibhex listing encoder, WebAssembly, made by web/embed.mjs.\nvar NIBHEX_ENCODER_WASM = '${base64}';\n`);
