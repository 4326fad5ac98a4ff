// The package, installed, under Node.js: `import` and `require` of 'nibhex'
// take the addon where it loads, and the WebAssembly module, with not a
// word, wherever it does not: no file, a file that is not one, one that
// needs a newer C library than this, or NIBHEX_PORTABLE=1.
//
//   NIBHEX_NPM_DIR=build/wasm32-wasi/npm NIBHEX_NATIVE=build/release/nibhex \
//     node --test tests/library/fallback.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createHash } from 'node:crypto';
import { reference } from './expect.mjs';

const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const addonPath = join('prebuilds', `${process.platform}-${process.arch}`, 'nibhex.node');
const C_KERNELS = ['avx512vbmi', 'avx512bw', 'avx2blocks', 'avx2', 'sse2', 'neon'];
const bytes = (n) => new Uint8Array(n).map((_, i) => i * 7);
const sha256 = (data) => createHash('sha256').update(data).digest('hex');
// The child's listings, one-shot and in pieces, by their hashes.
const LISTS = `const bytes = (${bytes})(300007);
  const sha256 = (data) => require('node:crypto').createHash('sha256').update(data).digest('hex');
  const encoder = new NibhexEncoder({ lineEnd: 'crlf' });
  const pieces = [encoder.encode(bytes.subarray(0, 5)), encoder.encode(bytes.subarray(5)), encoder.finish()];
  console.log(JSON.stringify([nibhexKernel(), nibhex(Uint8Array.of(0x48, 0x69)), sha256(nibhex(bytes)),
    sha256(Buffer.concat(pieces))]));`;
const IMPORT = `import { nibhex, nibhexKernel, NibhexEncoder } from 'nibhex';
import { createRequire } from 'node:module';
const require = createRequire(import.meta.url);\n${LISTS}`;
const REQUIRE = `const { nibhex, nibhexKernel, NibhexEncoder } = require('nibhex');\n${LISTS}`;

// The addon with the C library's versions that it needs made ones that no
// glibc has, as on a system older than the one it was built for.
function needingNewerGlibc(file) {
  const text = readFileSync(file).toString('latin1');
  assert.match(text, /GLIBC_2\.\d+\0/, 'the addon names a glibc version');
  writeFileSync(file, Buffer.from(text.replace(/GLIBC_2\.(\d+)\0/g, 'GLIBC_9.$1\0'), 'latin1'));
}

const LAYOUTS = {
  'as built': { portable: '', change: () => {} },
  'NIBHEX_PORTABLE=1': { portable: '1', change: () => {} },
  'no addon file': { portable: '', change: (file) => rmSync(file) },
  'a file that is not an addon': { portable: '', change: (file) => writeFileSync(file, 'not a shared object\n') },
  'an addon that needs a newer glibc': { portable: '', change: needingNewerGlibc },
};

test('import and require take the addon where it loads, the WebAssembly module elsewhere', { timeout: 120_000 }, () => {
  const input = bytes(300007);
  const want = (kernel) => JSON.stringify([kernel, '\tNIBHEX\t8496\n', sha256(reference(input, 'lf')),
    sha256(reference(input, 'crlf'))]);
  const folder = mkdtempSync(join(tmpdir(), 'nibhex-fallback-'));
  try {
    for (const [layout, { portable, change }] of Object.entries(LAYOUTS)) {
      const packageDir = join(folder, 'node_modules', 'nibhex');
      rmSync(packageDir, { recursive: true, force: true });
      cpSync(npmDir, packageDir, { recursive: true });
      change(join(packageDir, addonPath));
      const native = layout === 'as built';
      const ways = [['import', ['--input-type=module', '-e', IMPORT]]];
      // require() of an ES module: Node.js 20.19 and 22.12 on.
      if (process.features.require_module) ways.push(['require', ['-e', REQUIRE]]);
      for (const [way, args] of ways) {
        const run = spawnSync(process.execPath, args, {
          cwd: folder, encoding: 'utf8', timeout: 60_000, env: { ...process.env, NIBHEX_PORTABLE: portable },
        });
        assert.equal(run.status, 0, `${layout}, ${way}: ${run.stderr}`);
        assert.equal(run.stderr, '', `${layout}, ${way}: nothing on standard error`);
        const kernel = JSON.parse(run.stdout)[0];
        assert.ok(native ? C_KERNELS.includes(kernel) : kernel === 'simd128', `${layout}, ${way}: ${kernel}`);
        assert.equal(run.stdout.trim(), want(kernel), `${layout}, ${way}`);
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
