// The Node.js entry's part (js/embed.mjs puts it in place of the lines of
// js/index.js that say there is no addon): the C library's encoder as a
// Node-API addon from prebuilds/<platform>-<arch>/, where the package has
// one for this platform and it loads. Anything else (another platform, a
// C library that cannot load it, a missing file, NIBHEX_PORTABLE set) leaves
// the WebAssembly module to list, with not a word: the listings are the same.
const PREBUILDS = ['linux-x64', 'linux-arm64'];

function loadNative() {
  const portable = globalThis.process?.env?.NIBHEX_PORTABLE;
  if (portable !== undefined && portable !== '' && portable !== '0') return null;
  const platform = `${process.platform}-${process.arch}`;
  if (!PREBUILDS.includes(platform)) return null;
  try {
    const addon = createRequire(import.meta.url)(`./prebuilds/${platform}/nibhex.node`);
    // A file of another build, or one that loads and lists wrong, is not used.
    if (addon.string(Uint8Array.of(0x48, 0x69), 0) !== '\tNIBHEX\t8496\n') return null;
    return addon;
  } catch {
    return null;
  }
}

const native = loadNative();

// On Node.js 22 to 25, V8 makes each string of 128 KiB to about 1 MiB in
// fresh pages, whose faults cost more than the listing: from a listing of
// about 128 KiB (48 KiB of input) a string over the addon's memory is
// quicker. Node.js 26 reuses its pages, and a copy is quicker up to about
// 1 MiB of input; past that both Node.js and the addon take fresh memory
// for each listing, and a copy only adds to it. Before 22.14 (Node-API 10)
// such strings are not stable, and the addon does not make them.
const externalFrom = native?.externalStrings !== true ? Infinity
  : Number(process.versions.node.split('.')[0]) >= 26 ? 5 << 18 : 48 << 10;
