// Makes the library from js/index.js and the encoder module: the module's
// bytes, as base64, take the place of its placeholder. Writes the ES module
// (the npm package's index.js, for browsers and bundlers), the Node.js entry
// (node.js: the same code, with js/node-loader.js in place of the lines that
// say there is no addon), and, if asked, the same code as the ES module as
// a classic script for the web page, which a page opened from a file://
// address can load (modules and fetches are refused there): one global,
// nibhexLib, holds what the module exports.
//   node embed.mjs encoder.wasm index.js node.js [nibhex-encoder.js]
import { readFileSync, writeFileSync } from 'node:fs';

const [wasm, esm, node, classic] = process.argv.slice(2);
const source = readFileSync(new URL('./index.js', import.meta.url), 'utf8');
const loader = readFileSync(new URL('./node-loader.js', import.meta.url), 'utf8');
const placeholder = '@NIBHEX_ENCODER_WASM@';
const exported = /^export \{ ([\w, ]+) \};\n$/m;
const noAddon = /^const \w+ = [^;]+;  \/\/ @NIBHEX_NATIVE@\n/gm;
if (!source.includes(placeholder) || !exported.test(source) || !source.endsWith(exported.exec(source)[0]) ||
  source.match(noAddon)?.length !== 2) {
  throw new Error('js/index.js: the placeholder, the lines that say there is no addon, or the closing export ' +
    'statement are missing');
}
const code = source.replace(placeholder, readFileSync(wasm).toString('base64'));
writeFileSync(esm, code);
let first = true;
writeFileSync(node, "import { createRequire } from 'node:module';\n\n" + code.replace(noAddon, () => {
  const text = first ? loader : '';
  first = false;
  return text;
}));
if (classic) {
  const names = exported.exec(code)[1];
  writeFileSync(classic, `// The nibhex library as a classic script: made by js/embed.mjs.
var nibhexLib = (function () {
'use strict';
${code.replace(exported, `return { ${names} };\n`)}})();
`);
}
