// The library in Debian's Chromium, driven by playwright-core: every case of
// cases.mjs on a page's thread and in a module worker, against the native
// program's listing; and on a page whose content security policy refuses to
// compile WebAssembly, where the plain JavaScript encoder must list.
//
//   NIBHEX_NPM_DIR=build/wasm32-wasi/npm NIBHEX_NATIVE=build/release/nibhex \
//     node --test tests/library/browser.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cases } from './cases.mjs';
import { reference, typedBytes, misuseErrors } from './expect.mjs';
import { readmeExamples } from './readme.mjs';

const require = createRequire(new URL('../browser/', import.meta.url));
let chromium = null;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  // said below
}
if (!existsSync('/usr/bin/chromium') || !chromium) {
  throw new Error('the library\'s browser tests need Debian\'s chromium and playwright-core: ' +
    'run scripts/install-deps.sh as root (it installs chromium and runs npm ci in tests/browser)');
}

const npmDir = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm');
const testDir = fileURLToPath(new URL('.', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'nibhex-library-browser-'));
const TEST = { timeout: 200_000 };
const [browserExample] = readmeExamples().filter((example) => example.kind === 'browser');

let server;
let baseUrl;
let context;

// Two origins' worth of the same files, told apart by their first folder:
// /page/ and /strict/, whose every response (the worker's script included,
// whose policy is its own) refuses to compile WebAssembly. In each,
// page.html is an empty page, npm/ the package and test/ this folder. Both
// are cross-origin isolated, so that SharedArrayBuffer exists.
before(async () => {
  server = createServer((request, response) => {
    const [, kind, where, name] = /^\/(page|strict)\/(?:(npm|test)\/)?([\w.-]+)$/
      .exec(new URL(request.url, 'http://localhost').pathname) ?? [];
    const headers = {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      ...(kind === 'strict' && { 'Content-Security-Policy': "script-src 'self'; worker-src 'self'" }),
    };
    try {
      // The package README's browser example, as pasted, on a page with a
      // file input, where an import map says where 'nibhex' is.
      if (kind === 'page' && !where && name.startsWith('readme.')) {
        const html = name === 'readme.html';
        response.writeHead(200, { ...headers, 'Content-Type': html ? 'text/html' : 'text/javascript' });
        response.end(html ? '<!DOCTYPE html><title>nibhex example</title><input type="file">' +
          '<script type="importmap">{ "imports": { "nibhex": "/page/npm/index.js" } }</script>' +
          '<script type="module" src="readme.js"></script>' : browserExample.code);
        return;
      }
      if (!kind || (!where && name !== 'page.html')) throw new Error('no such file');
      const body = where ? readFileSync(join(where === 'npm' ? npmDir : testDir, name))
        : '<!DOCTYPE html><title>nibhex library</title>';
      response.writeHead(200, { ...headers, 'Content-Type': where ? 'text/javascript' : 'text/html' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  context = await chromium.launchPersistentContext(join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--disable-quic'],
  });
  context.setDefaultTimeout(100_000);
});

after(async () => {
  await context?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function check(result, encoder) {
  assert.equal(result.error, undefined);
  assert.equal(result.encoder, encoder);
  // The browser's library is the WebAssembly one (or, where that cannot run, the script).
  assert.equal(result.kernel, encoder === 'wasm' ? 'simd128' : 'javascript');
  for (const [name, bytes] of Object.entries(cases())) {
    for (const lineEnd of ['lf', 'crlf']) {
      const want = reference(bytes, lineEnd).toString('latin1');
      const ways = result.ways[`${name}, ${lineEnd}`];
      assert.ok(Object.keys(ways).length >= 7, `${name}, ${lineEnd}: every way ran`);
      for (const [way, got] of Object.entries(ways)) assert.ok(got === want, `${name}, ${lineEnd}, ${way}`);
    }
  }
  const typed = reference(typedBytes, 'lf').toString('latin1');
  assert.ok(result.types.SharedArrayBuffer, 'SharedArrayBuffer was tried');
  for (const [type, listing] of Object.entries(result.types)) assert.equal(listing, typed, type);
  assert.deepEqual(result.misuses, misuseErrors);
}

async function inPage(kind, where) {
  const page = await context.newPage();
  try {
    await page.goto(`${baseUrl}/${kind}/page.html`);
    assert.ok(await page.evaluate(() => crossOriginIsolated), 'the page is cross-origin isolated');
    return await page.evaluate(async (inWorker) => {
      const url = new URL('npm/index.js', location.href).href;
      if (!inWorker) return (await import('./test/run.mjs')).runAll(url);
      const worker = new Worker('test/worker.mjs', { type: 'module' });
      const result = new Promise((resolve, reject) => {
        worker.onmessage = ({ data }) => resolve(data);
        worker.onerror = (event) => reject(new Error(`the worker failed: ${event.message}`));
      });
      worker.postMessage(url);
      return result;
    }, where === 'worker');
  } finally {
    await page.close();
  }
}

for (const where of ['page', 'worker']) {
  test(`in a ${where}, WebAssembly`, TEST, async () => {
    check(await inPage('page', where), 'wasm');
  });
  test(`in a ${where} whose policy refuses to compile WebAssembly, plain JavaScript`, TEST, async () => {
    check(await inPage('strict', where), 'script');
  });
}

test('the README\'s browser example lists the chosen file to a download', TEST, async () => {
  assert.ok(browserExample, 'the package README has a browser example');
  const page = await context.newPage();
  try {
    await page.goto(`${baseUrl}/page/readme.html`);
    const bytes = Buffer.from(cases()['random 4097']);
    const [download] = await Promise.all([page.waitForEvent('download'),
      page.setInputFiles('input[type=file]', { name: 'chosen.bin', mimeType: 'application/octet-stream', buffer: bytes })]);
    assert.equal(download.suggestedFilename(), 'chosen.bin.nib');
    assert.ok(readFileSync(await download.path()).equals(reference(bytes, 'crlf')), 'the listing, with CR LF');
  } finally {
    await page.close();
  }
});
