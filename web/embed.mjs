// Writes the page's encoder script: the WebAssembly module as base64 in a
// classic script, which a page opened from a file:// address can load
// (fetching the .wasm itself is refused there), and nibhexEncoder(), which
// makes an instance and returns its exports. The page and its worker each
// make their own.
//   node embed.mjs encoder.wasm nibhex-encoder.js
import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, out] = process.argv.slice(2);
const base64 = readFileSync(wasm).toString('base64');
writeFileSync(out, `// The nibhex listing encoder, WebAssembly, made by web/embed.mjs.
'use strict';

function nibhexEncoder() {
  const bytes = Uint8Array.from(atob('${base64}'), (c) => c.charCodeAt(0));
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
  instance.exports._initialize();
  return instance.exports;
}
`);
