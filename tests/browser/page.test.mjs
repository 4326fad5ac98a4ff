// The web page in a real browser: Debian's Chromium, headless, driven by
// playwright-core. The page is served from localhost, where it lists in its
// worker into the origin's private file system, and also run without workers
// and from a file:// address, where it lists on its own thread; files are set
// on its input, and each downloaded listing must equal the listing by
// definition, byte for byte, for both line ends.
//
//   NIBHEX_WEB_DIR=build/wasm32-wasi/web node --test tests/browser/page.test.mjs
//
// A screenshot is left in NIBHEX_WEB_DIR/../browser-test.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveFolder } from './serve.mjs';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync, appendFileSync, rmSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { existsSync } from 'node:fs';

const missing = existsSync('/usr/bin/chromium') ? null : 'Debian\'s chromium (/usr/bin/chromium)';
const { chromium } = await import('playwright-core').catch(() => ({ chromium: null }));
if (missing || !chromium) {
  throw new Error(`the web page's tests need ${missing ?? 'playwright-core'}: ` +
    'run scripts/install-deps.sh as root (it installs chromium and runs npm ci in tests/browser)');
}

const webDir = resolve(process.env.NIBHEX_WEB_DIR ?? 'build/wasm32-wasi/web');
const scratch = mkdtempSync(join(tmpdir(), 'nibhex-browser-'));
const DIGITS = '0123456789ABCDEF';

// The listing by its definition: two digits a byte, low nibble first.
// Character codes straight into the buffer: a string write per byte took
// 7 s for 64 MiB, and longer still on a busy machine.
function listing(bytes, eol) {
  const low = Buffer.from(Array.from({ length: 256 }, (_, b) => DIGITS[b & 15]).join(''), 'latin1');
  const high = Buffer.from(Array.from({ length: 256 }, (_, b) => DIGITS[b >> 4]).join(''), 'latin1');
  const prefix = Buffer.from('\tNIBHEX\t', 'latin1');
  const end = Buffer.from(eol, 'latin1');
  const lineCount = Math.ceil(bytes.length / 16);
  const out = Buffer.alloc(2 * bytes.length + (prefix.length + end.length) * lineCount);
  let o = 0;
  for (let i = 0; i < bytes.length; i += 16) {
    o += prefix.copy(out, o);
    for (let j = i; j < Math.min(i + 16, bytes.length); j++) {
      out[o++] = low[bytes[j]];
      out[o++] = high[bytes[j]];
    }
    o += end.copy(out, o);
  }
  return out;
}

// Deadlines. On 2 cores busy with seven other processes, the slowest step
// (a download of the 64 MiB file's listing) took 7 s and the whole file 60 s.
// Every wait and action gets 100 s, Playwright's own included (its default,
// 30 s, is too near for a download on a busy machine); each test a little
// more than its waits, so that a hang fails the step that hangs. ctest's
// deadline for the whole file is above the tests' deadlines added up.
const WAIT = 100_000;
const TEST = { timeout: 120_000 };
const BIG_TEST = { timeout: 300_000 };

let server;
let baseUrl;
let context;
let page;

before(async () => {
  ({ server, url: baseUrl } = await serveFolder(webDir));
  context = await browser('profile');
  page = await context.newPage();
});

after(async () => {
  await context?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// Sets the file on the page's input and waits until its listing is ready.
async function choose(file) {
  await page.setInputFiles('#file', file);
  await page.waitForSelector('#save:not([hidden]), #message.error');
}

async function lineEnd(value) {
  await page.check(`input[name="lineend"][value="${value}"]`);
  await page.waitForFunction(
    (crlf) => { const save = document.getElementById('save'); return !save.hidden && save.textContent.includes(crlf); },
    value === 'crlf' ? 'CR LF' : '(LF');
}

async function download() {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  return { name: saved.suggestedFilename(), bytes: readFileSync(await saved.path()) };
}

// The listings the page's worker has left in the origin's private file
// system, by name, with their sizes.
async function listings(where = page) {
  return where.evaluate(async () => {
    let folder;
    try {
      folder = await (await navigator.storage.getDirectory()).getDirectoryHandle('nibhex-listings');
    } catch {
      return [];
    }
    const found = [];
    for await (const [name, handle] of folder.entries()) found.push({ name, size: (await handle.getFile()).size });
    return found.sort((a, b) => (a.name < b.name ? -1 : 1));
  });
}

// The ways the page runs: served, it lists in its worker into the private
// file system; without workers, or opened from a file:// address (where
// neither workers nor that file system are allowed), it lists on its own
// thread into a Blob.
const ways = [
  { name: 'served, in its worker', url: () => baseUrl, worker: true },
  { name: 'served, in a browser without workers', url: () => baseUrl, worker: false,
    init: 'delete window.Worker;' },
  { name: 'from a file:// address', url: () => 'file://' + join(webDir, 'index.html'), worker: false },
];

// A browser of its own, with a profile in scratch/name.
async function browser(name, extraArgs = []) {
  const made = await chromium.launchPersistentContext(join(scratch, name), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    acceptDownloads: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--disable-quic', ...extraArgs],
  });
  made.setDefaultTimeout(WAIT);
  return made;
}

// Runs body with page set to a new tab made for the way (its init, a
// script, runs before the page's own), in the given browser.
async function inTab(way, body, where = context) {
  const tab = await where.newPage();
  if (way.init) await tab.addInitScript({ content: way.init });
  const before = page;
  page = tab;
  try {
    await page.goto(way.url());
    await body();
  } finally {
    page = before;
    await tab.close();
  }
}

const all = Uint8Array.from({ length: 256 }, (_, i) => i);
const cases = [
  { name: 'one.bin', bytes: Buffer.from([0x4a]) },
  { name: 'seventeen.bin', bytes: Buffer.from('0123456789abcdefG') },
  { name: 'every-byte.bin', bytes: Buffer.from(all) },
];

test('small files list as defined, with either line end, every way the page runs', TEST, async () => {
  for (const way of ways) {
    await inTab(way, async () => {
      for (const c of cases) {
        await choose({ name: c.name, mimeType: 'application/octet-stream', buffer: c.bytes });
        for (const [value, eol] of [['lf', '\n'], ['crlf', '\r\n']]) {
          await lineEnd(value);
          const saved = await download();
          const want = listing(c.bytes, eol);
          assert.equal(saved.name, c.name + '.nib');
          assert.ok(saved.bytes.equals(want), `${way.name}: ${c.name}, ${value}`);
          if (way.worker) {  // its listing is the one file it keeps
            assert.deepEqual((await listings()).map((f) => f.size), [want.length], `${way.name}: files kept`);
          }
        }
        const preview = await page.textContent('#preview');
        assert.equal(preview, listing(c.bytes, '\r\n').toString('latin1'), `${way.name}: ${c.name}: preview`);
      }
    });
  }
});

test('an empty file says so and gives an empty listing', TEST, async () => {
  await page.goto(baseUrl);
  await choose({ name: 'empty.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(0) });
  assert.match(await page.textContent('#message'), /empty\.bin is empty/);
  assert.equal((await download()).bytes.length, 0);
});

test('64 MiB of random bytes, with progress, a preview of the first lines, and a screenshot', BIG_TEST, async () => {
  const bytes = randomBytes(64 << 20);
  const path = join(scratch, 'random.bin');
  writeFileSync(path, bytes);
  await page.goto(baseUrl);
  const started = performance.now();
  await choose(path);
  const seconds = (performance.now() - started) / 1000;
  // What the browser alone takes to read the same file as a stream, for comparison.
  const readAlone = await page.evaluate(async () => {
    const started = performance.now();
    const reader = document.getElementById('file').files[0].stream().getReader();
    while (!(await reader.read()).done) { /* only reading */ }
    return ((performance.now() - started) / 1000).toFixed(2);
  });
  console.log(`# 64 MiB: ${seconds.toFixed(2)} s from setting the file to the link; the page says: ` +
    `${await page.textContent('#message')} Reading the file alone: ${readAlone} s.`);
  assert.equal(await page.getAttribute('#progress', 'value'), '1');
  assert.equal(await page.textContent('#progress-text'), '64.0 MiB of 64.0 MiB listed');
  const steps = [];
  let mark = performance.now();
  const step = (name) => { steps.push(`${name} ${((performance.now() - mark) / 1000).toFixed(2)} s`); mark = performance.now(); };
  const want = listing(bytes, '\n');
  step('reference listing');
  const preview = await page.textContent('#preview');
  assert.equal(preview.split('\n').length - 1, 40, 'the preview shows the first 40 lines');
  assert.ok(want.subarray(0, preview.length).equals(Buffer.from(preview, 'latin1')));
  assert.ok((await download()).bytes.equals(want), 'the whole listing, LF');
  step('download');
  await lineEnd('crlf');
  step('listed again, CR LF');
  assert.ok((await download()).bytes.equals(listing(bytes, '\r\n')), 'the whole listing, CR LF');
  step('download and reference');
  await page.screenshot({ path: join(webDir, '..', 'browser-test.png'), fullPage: true });
  step('screenshot');
  console.log(`# 64 MiB, then: ${steps.join(', ')}`);
});

test('a file that can no longer be read gets a clear message, every way the page runs', TEST, async () => {
  for (const [i, way] of ways.entries()) {
    await inTab(way, async () => {
      const path = join(scratch, `changing-${i}.bin`);
      writeFileSync(path, 'Hi\n');
      const before = await listings();  // other tabs' listings, which stay
      await choose(path);
      appendFileSync(path, 'more');  // the page's File no longer matches what is on disk
      await page.check('input[name="lineend"][value="crlf"]');
      await page.waitForSelector('#message.error');
      assert.match(await page.textContent('#message'), new RegExp(`changing-${i}\\.bin cannot be read`), way.name);
      if (way.worker) assert.deepEqual(await listings(), before, 'nothing half-written is kept');
    });
  }
});

// The worker made to fail where it tidies (the locks and the folder refuse
// to answer), or made unable to write listings (no sync access handles): the
// page must list all the same, in the worker or on its own thread.
test('a worker that cannot tidy, or cannot write listings, never leaves the page waiting', TEST, async () => {
  const faults = {
    'tidying fails': `navigator.locks.query = () => Promise.reject(new Error('locks refused'));
      FileSystemDirectoryHandle.prototype.keys = () => { throw new Error('folder refused'); };`,
    'no sync access handles': 'delete FileSystemFileHandle.prototype.createSyncAccessHandle;',
  };
  const small = Buffer.from('0123456789abcdefG');
  for (const [name, fault] of Object.entries(faults)) {
    await context.route('**/nibhex-worker.js', async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, body: `${fault}\n${await response.text()}` });
    });
    try {
      await inTab(ways[0], async () => {
        const before = (await listings()).length;  // other tabs' listings, which stay
        await choose({ name: 'small.bin', mimeType: 'application/octet-stream', buffer: small });
        assert.equal(await page.$('#message.error'), null, `${name}: ${await page.textContent('#message')}`);
        assert.ok((await download()).bytes.equals(listing(small, '\n')), `${name}: the listing`);
        const made = (await listings()).length - before;
        assert.equal(made, name === 'tidying fails' ? 1 : 0, `${name}: listed in the worker, or on the page`);
      });
    } finally {
      await context.unroute('**/nibhex-worker.js');
    }
  }
});

test('a new file or line end stops the listing under way, every way the page runs', BIG_TEST, async () => {
  // Large enough that no run of it can end while the test acts on the page,
  // busy machine or not; sparse, so that it takes no disk.
  const big = join(scratch, 'big.bin');
  writeFileSync(big, '');
  truncateSync(big, 1 << 30);
  // A browser of its own, free of the garbage of the tests before, where the
  // test may collect garbage: it does so just after each run starts, as the
  // reads of a stream were once lost to a collection, and the run stalled for
  // good (every time in the worker, one time in three on the page).
  const fresh = await browser('stop-profile', ['--js-flags=--expose-gc']);
  try {
    for (const way of ways) {
      await inTab(way, async () => {
        // A run is under way in well under a second; a stalled one fails here, named.
        const underWay = (what) => page.waitForFunction(() => {
          const progress = document.getElementById('progress');
          return progress.value > 0 && progress.value < 1 && document.getElementById('save').hidden;
        }, null, { timeout: 30_000 }).catch((error) => { throw new Error(`${way.name}: ${what} never under way: ${error.message}`); });
        const before = await listings();  // other tabs' listings, which stay
        await choose({ name: 'first.bin', mimeType: 'application/octet-stream', buffer: Buffer.from('first') });
        // Each run's outcome, as the listing loop returns it (in the worker, or
        // on the page): false for a run stopped.
        const lister = way.worker ? page.workers()[0] : page;
        await lister.evaluate(() => {
          const list = nibhexList;
          self.outcomes = [];
          nibhexList = async (...args) => { const finished = await list(...args); outcomes.push(finished); return finished; };
        });
        // Where the run reads: in the worker, or on the page.
        const collect = () => lister.evaluate(async () => {
          for (let i = 0; i < 20; i++) {
            gc();
            await new Promise((resolve) => setTimeout(resolve, 25));
          }
        });
        await page.setInputFiles('#file', big);
        await collect();
        await underWay('the big file');
        // Each change of line end replaces the run under way: several, for
        // the page's sake.
        const changes = ['crlf', 'lf', 'crlf', 'lf', 'crlf'];
        for (const value of changes) {
          await page.check(`input[name="lineend"][value="${value}"]`);
          await collect();
          await underWay(`the big file, ${value}`);
        }
        const small = Buffer.from('0123456789abcdefG');
        await choose({ name: 'small.bin', mimeType: 'application/octet-stream', buffer: small });
        const want = listing(small, '\r\n');
        assert.ok((await download()).bytes.equals(want), `${way.name}: the last file, CR LF`);
        assert.match(await page.textContent('#message'), /^small\.bin: 17 bytes/);
        // The last run may end before the page's thread hears of it; a run
        // that never ends shows as a missing outcome after 30 s.
        const runs = changes.length + 2;
        await lister.evaluate((runs) => new Promise((done) => {
          const given = performance.now() + 30_000;
          const wait = () => (outcomes.length >= runs || performance.now() > given ? done() : setTimeout(wait, 10));
          wait();
        }), runs);
        assert.deepEqual(await lister.evaluate(() => outcomes), [...Array(runs - 1).fill(false), true],
          `${way.name}: every big run stopped`);
        if (way.worker) {
          const made = (await listings()).filter((f) => !before.some((b) => b.name === f.name));
          assert.deepEqual(made.map((f) => f.size), [want.length], 'only the last listing is kept');
        }
      }, fresh);
    }
  } finally {
    await fresh.close();
  }
});

// What the page shows while it lists, watched from inside it: every state of
// its progress, preview, message and save link, as each task leaves them;
// the object URLs it makes and revokes; and on its own thread, how many of
// its tasks have run at each read of the file.
const WATCH = `
  window.watched = { states: [], made: [], revoked: [], readTicks: [] };
  let ticks = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { ticks++; channel.port2.postMessage(null); };
  channel.port2.postMessage(null);  // a task of the page's own, always waiting its turn
  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function () { watched.readTicks.push(ticks); return read.call(this); };
  if (window.Worker) {  // the page's worker, so that a test can speak as it
    window.Worker = class extends Worker { constructor(...args) { super(...args); watched.worker = this; } };
  }
  const create = URL.createObjectURL;
  const revoke = URL.revokeObjectURL;
  URL.createObjectURL = (object) => { const url = create(object); watched.made.push(url); return url; };
  URL.revokeObjectURL = (url) => { watched.revoked.push(url); revoke(url); };
  // What is watched starts again with each new run: first, before the page hears of it.
  addEventListener('change', () => { watched.states = []; watched.readTicks = []; }, true);
  addEventListener('DOMContentLoaded', () => {
    const $ = (id) => document.getElementById(id);
    new MutationObserver(() => watched.states.push({
      progress: Number($('progress').value), progressText: $('progress-text').textContent,
      preview: $('preview').hidden ? null : $('preview').textContent, message: $('message').textContent,
      save: $('save').hidden ? null : { name: $('save').download, text: $('save').textContent, href: $('save').href },
    })).observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
  });`;

test('while it lists, the page answers its events and shows only the run showing, every way the page runs', BIG_TEST, async () => {
  // A run that cannot end while the test acts (sparse: no disk), replaced by
  // one of random bytes.
  const endless = join(scratch, 'endless.bin');
  writeFileSync(endless, '');
  truncateSync(endless, 1 << 30);
  const bytes = randomBytes(32 << 20);
  const second = join(scratch, 'second.bin');
  writeFileSync(second, bytes);
  const want = { lf: listing(bytes, '\n'), crlf: listing(bytes, '\r\n') };
  for (const way of ways) {
    await inTab({ ...way, init: `${way.init ?? ''}${WATCH}` }, async () => {
      await page.setInputFiles('#file', endless);
      // Progress counts every read, not the last: the bar passes 32 MiB of 1 GiB.
      await page.waitForFunction(() => document.getElementById('progress').value > 1 / 32, null, { timeout: 60_000 })
        .catch(() => { throw new Error(`${way.name}: the progress of the first file never passed 32 MiB`); });
      // Progress that goes with the run showing: in order, from 0 up to its file's size.
      const checkProgress = (states, size, what) => {
        let done = 0;
        for (const state of states) {
          const shown = /^([\d.]+) MiB of ([\d.]+) MiB listed$/.exec(state.progressText);
          if (!shown) continue;
          assert.equal(shown[2], size, `${way.name}, ${what}: progress against the file showing: ${state.progressText}`);
          assert.ok(Number(shown[1]) >= done && Number(shown[1]) <= Number(size),
            `${way.name}, ${what}: progress ${state.progressText} after ${done} MiB`);
          done = Number(shown[1]);
        }
        return done;
      };
      if (!way.worker) {
        // The other line end, chosen while the run waits between two reads,
        // at least a progress step after its last progress: the run replaced
        // must not show that progress against the new one.
        await page.evaluate(() => {
          const next = nibhexNextTask;
          nibhexNextTask = async () => {
            await next();
            if (watched.switching) return;
            watched.switching = true;
            await new Promise((resolve) => setTimeout(resolve, 150));
            watched.before = Number(document.getElementById('progress').value);
            document.querySelector('input[name="lineend"]:not(:checked)').click();
            watched.switched = true;
          };
        });
        // Until the new run is past where the old one stood.
        await page.waitForFunction(() => watched.switched && document.getElementById('progress').value > watched.before + 1 / 32,
          null, { timeout: 60_000 }).catch(() => { throw new Error(`${way.name}: no run went on after a yield between reads`); });
        checkProgress(await page.evaluate(() => watched.states), '1024.0', 'the other line end');
        await page.check('input[name="lineend"][value="lf"]');
      }
      await choose(second);
      // The first run, replaced, shows nothing more: no progress past the
      // second file's size or out of order, no preview but the second's.
      const states = await page.evaluate(() => watched.states);
      for (const state of states) {
        if (state.preview) assert.ok(want.lf.subarray(0, state.preview.length).equals(Buffer.from(state.preview, 'latin1')), `${way.name}: a preview of the second file: ${JSON.stringify(state.preview.slice(0, 60))}`);
        if (state.save) assert.equal(state.save.name, 'second.bin.nib', `${way.name}: offered`);
      }
      const done = checkProgress(states, '32.0', 'the second file');
      if (way.worker) {
        // What the worker says of a run replaced (late, as it may be) is not shown.
        const shown = await page.evaluate(async () => {
          watched.states = [];
          for (const data of [{ type: 'progress', id: 1, done: 40 << 20 }, { type: 'preview', id: 1, text: '\tNIBHEX\t00\n' },
            { type: 'error', id: 1, quota: false, message: 'stopped' }, { type: 'done', id: 1, listing: new File(['old'], 'old.nib') }]) {
            watched.worker.dispatchEvent(new MessageEvent('message', { data }));
          }
          await new Promise((resolve) => setTimeout(resolve, 100));
          return watched.states;
        });
        assert.deepEqual(shown, [], `${way.name}: a replaced run's messages changed the page`);
      }
      assert.equal(done, 32, `${way.name}: the progress ends at the whole file`);
      if (!way.worker) {
        // On its own thread, the page lets its tasks run between reads (a
        // task of its own waits at every read): events are answered while it lists.
        const ticks = await page.evaluate(() => watched.readTicks);
        assert.ok(ticks.length > 10, `${way.name}: ${ticks.length} reads`);
        // The second read is asked for as soon as the first is in, before any yield.
        const stalled = ticks.filter((tick, i) => i > 1 && tick === ticks[i - 1]).length;
        assert.equal(stalled, 0, `${way.name}: ${stalled} of ${ticks.length} reads with no task of the page between them`);
      }
      assert.ok((await download()).bytes.equals(want.lf), `${way.name}: the listing, LF`);
      await lineEnd('crlf');
      assert.ok((await download()).bytes.equals(want.crlf), `${way.name}: the listing, CR LF`);
      // Each listing offered before the one showing was let go.
      const { made, revoked } = await page.evaluate(() => watched);
      const href = await page.getAttribute('#save', 'href');
      assert.equal(made.at(-1), href, `${way.name}: the link is the last URL made`);
      assert.ok(made.length >= 2, `${way.name}: ${made.length} URLs made`);
      assert.deepEqual(made.filter((url) => !revoked.includes(url)), [href], `${way.name}: URLs not revoked`);
    });
  }
});

test('a listing larger than the storage allowed says so in one line and keeps nothing', TEST, async () => {
  await page.goto(baseUrl);
  const cdp = await context.newCDPSession(page);
  const origin = new URL(baseUrl).origin;
  // Chromium grants a sync access handle's file space a MiB or more at a
  // time, so a quota of 1 MiB allows no listing at all.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 4 << 20 });
  try {
    const bytes = randomBytes(2 << 20);  // its listing is 5.1 MiB
    await choose({ name: 'large.bin', mimeType: 'application/octet-stream', buffer: bytes });
    assert.equal(await page.textContent('#message'),
      'large.bin: its listing (5.1 MiB) does not fit in the storage this browser allows this page; nothing was kept.');
    assert.ok(await page.$('#save[hidden]'), 'nothing is offered');
    assert.deepEqual(await listings(), [], 'nothing half-written is kept');
    // A listing that fits still lists.
    await choose({ name: 'hi.txt', mimeType: 'text/plain', buffer: Buffer.from('Hi\n') });
    assert.equal((await download()).bytes.toString('latin1'), '\tNIBHEX\t8496A0\n');
  } finally {
    await cdp.send('Storage.overrideQuotaForOrigin', { origin });
    await cdp.detach();
  }
});

test('listings of pages no longer open are removed, and another open tab\'s are kept', TEST, async () => {
  await page.goto(baseUrl);
  await choose({ name: 'kept.bin', mimeType: 'application/octet-stream', buffer: Buffer.from('kept') });
  // What an earlier visit, closed while a listing was offered, left.
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const folder = await root.getDirectoryHandle('nibhex-listings', { create: true });
    const writable = await (await folder.getFileHandle('an-earlier-visit-3.nib', { create: true })).createWritable();
    await writable.write('\tNIBHEX\t00\n');
    await writable.close();
  });
  const mine = await listings();
  assert.equal(mine.length, 2);
  await inTab(ways[0], async () => {
    await choose({ name: 'other.bin', mimeType: 'application/octet-stream', buffer: Buffer.from('other tab') });
    const names = (await listings()).map((f) => f.name);
    assert.equal(names.length, 2, names.join(' '));
    assert.ok(!names.includes('an-earlier-visit-3.nib'), 'the earlier visit\'s listing is gone');
    assert.ok(mine.some((f) => names.includes(f.name) && f.name !== 'an-earlier-visit-3.nib'), 'the first tab\'s is kept');
  });
  assert.ok((await download()).bytes.equals(listing(Buffer.from('kept'), '\n')), 'the first tab still saves its listing');
});
