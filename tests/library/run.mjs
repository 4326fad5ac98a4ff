// Runs every case of cases.mjs through the library in a browser, on a
// page's thread or in a module worker (worker.mjs), and gives back what
// came out, as strings, for Node.js to check.
import { cases, listEveryWay, listEveryType, misuses } from './cases.mjs';

export async function runAll(libraryUrl) {
  // Every module compiled, seen from before the library is loaded.
  let compiled = 0;
  if (typeof WebAssembly === 'object') {
    const Module = WebAssembly.Module;
    WebAssembly.Module = function (bytes) {
      const module = new Module(bytes);
      compiled++;
      return module;
    };
  }
  const lib = await import(libraryUrl);
  const latin1 = (bytes) => new TextDecoder('latin1').decode(bytes);
  const ways = {};
  let seed = 1;
  for (const [name, bytes] of Object.entries(cases())) {
    for (const lineEnd of ['lf', 'crlf']) {
      const got = await listEveryWay(lib, bytes, lineEnd, seed++);
      ways[`${name}, ${lineEnd}`] = Object.fromEntries(Object.entries(got).map(([way, listing]) => [way, latin1(listing)]));
    }
  }
  return {
    encoder: compiled ? 'wasm' : 'script', kernel: lib.nibhexKernel(), ways, types: listEveryType(lib),
    misuses: await misuses(lib),
  };
}
