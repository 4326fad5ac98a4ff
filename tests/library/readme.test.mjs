// The README examples that run under Node.js, run as pasted in a folder whose
// node_modules holds the package as built, each in a process of its own,
// with the package's addon and with NIBHEX_PORTABLE=1:
// ES modules as .mjs files, CommonJS as .cjs. What their comments say they
// give is checked; the file example's listing is compared with the native
// program's. The browser's example runs in tests/library/browser.test.mjs.
//
//   NIBHEX_NPM_DIR=build/wasm32-wasi/npm NIBHEX_NATIVE=build/release/nibhex \
//     node --test tests/library/readme.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { readmeExamples, CHECK } from './readme.mjs';
import { reference } from './expect.mjs';
import { cases } from './cases.mjs';

const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const examples = readmeExamples().filter((example) => example.kind !== 'browser');

test('the README examples run as pasted, and give what they say', { timeout: 120_000 }, () => {
  assert.ok(examples.some((example) => example.kind === 'commonjs'), 'a CommonJS example');
  const folder = mkdtempSync(join(tmpdir(), 'nibhex-readme-'));
  try {
    mkdirSync(join(folder, 'node_modules'));
    symlinkSync(npmDir, join(folder, 'node_modules', 'nibhex'));
    const input = cases()['random 100003'];
    // With the package's addon, and with it kept out.
    for (const [example, portable] of examples.flatMap((example) => [[example, ''], [example, '1']])) {
      const name = `${example.name}${portable ? ', NIBHEX_PORTABLE=1' : ''}`;
      writeFileSync(join(folder, 'in.bin'), input);
      rmSync(join(folder, 'in.bin.nib'), { force: true });
      const file = join(folder, example.kind === 'module' ? 'example.mjs' : 'example.cjs');
      writeFileSync(file, CHECK + example.code);
      const run = spawnSync(process.execPath, [file], {
        cwd: folder, encoding: 'latin1', timeout: 60_000, env: { ...process.env, NIBHEX_PORTABLE: portable },
      });
      assert.equal(run.status, 0, `${name}:\n${example.code}\n${run.stderr}`);
      if (example.writes !== null) assert.equal(run.stdout, example.writes, `${name}: what it writes`);
      if (example.code.includes("'in.bin.nib'")) {
        assert.ok(readFileSync(join(folder, 'in.bin.nib')).equals(reference(input, 'lf')), `${name}: in.bin.nib`);
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
