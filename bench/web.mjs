// The web page in Debian's Chromium (headless, driven by playwright-core from
// tests/browser), served on 127.0.0.1 as a user would serve it.
//
//   node bench/web.mjs speed [MiB=64] [rounds=7]   the page against its floor
//   node bench/web.mjs tasks [MiB=256]             the page's main thread while it lists
//   node bench/web.mjs memory [MiB=1024]           the page's heap and the browser's memory
//   node bench/web.mjs library [MiB=64] [rounds=7] the library against the browser's own hex
//   node bench/web.mjs stream [MiB=1024]           a File through the library's stream: memory
//   node bench/web.mjs lighthouse [rounds=5]       the page's Lighthouse performance score
//
// Every mode takes the page folder from NIBHEX_WEB_DIR (default
// build/wasm32-wasi/web); speed also runs the native program
// (NIBHEX_NATIVE, default build/release/nibhex) on the same file.
//
// speed: interleaved rounds, each a fresh tab, of
//   - the floor: the same page and worker with bench/web-floor-encoder.js in
//     place of the encoder, so that it reads the file and writes a file of
//     the listing's length into the private file system, encoding nothing;
//   - the page, served (its worker, the private file system);
//   - the page from a file:// address (its own thread, a Blob);
//   - the native program, from a file into a file in the same folder.
// Each page time runs from the file input's change event to the save link
// showing, timed in the page. Medians, and each row against the floor;
// and the start-up: from the navigation's start to the page's load event
// and to its worker saying it is ready.
// tasks: the longest main-thread tasks (a PerformanceObserver on longtask)
// and the longest gap between animation frames while the file is listed,
// served and from file://.
// memory: the page's JavaScript heap (performance.memory) every 100 ms, and
// the peak resident memory of all the browser's processes, from /proc.
// library: on a page's thread, per input byte, medians of interleaved
// rounds over random bytes of 1 KiB, 64 KiB and MiB MiB (NIBHEX_NPM_DIR,
// default build/wasm32-wasi/npm, gives the library): the browser's own
// Uint8Array.prototype.toHex(), the floor (the quicker of TextDecoder's
// UTF-8 and latin1 on the listing's bytes, ready: making that string), nibhex() and NibhexEncoder.encodeInto into a reused buffer.
// stream: the input File through NibhexEncoderStream into a sink that counts,
// with the heap and the browser's memory sampled as in memory.
// lighthouse: Lighthouse's performance score for the served page, under its
// default (mobile, throttled) settings, in rounds; the median and each.
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import { openSync, writeSync, closeSync, readFileSync, readdirSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const require = createRequire(new URL('../tests/browser/', import.meta.url));
const { chromium } = require('playwright-core');
const { serveFolder } = await import(new URL('../tests/browser/serve.mjs', import.meta.url));
const mode = process.argv[2] ?? 'speed';
const mib = mode === 'lighthouse' ? 0
  : Number(process.argv[3] ?? { speed: 64, tasks: 256, memory: 1024, library: 64, stream: 1024 }[mode]);
const rounds = Number(process.argv[mode === 'lighthouse' ? 3 : 4] ?? (mode === 'lighthouse' ? 5 : 7));
if (!['speed', 'tasks', 'memory', 'library', 'stream', 'lighthouse'].includes(mode) || !(mib >= 0) || !(rounds > 0)) {
  console.error('usage: node bench/web.mjs speed|tasks|memory|library|stream [MiB] [rounds], or lighthouse [rounds]');
  process.exit(2);
}
const library = resolve(process.env.NIBHEX_NPM_DIR ?? 'build/wasm32-wasi/npm', 'index.js');
const webDir = resolve(process.env.NIBHEX_WEB_DIR ?? 'build/wasm32-wasi/web');
const native = resolve(process.env.NIBHEX_NATIVE ?? 'build/release/nibhex');
const floorEncoder = new URL('web-floor-encoder.js', import.meta.url);
const scratch = mkdtempSync(join(tmpdir(), 'nibhex-web-bench-'));

// Random bytes, written a MiB at a time.
const input = join(scratch, 'input.bin');
const fd = openSync(input, 'w');
for (let i = 0; i < (mode === 'library' ? 0 : mib); i++) writeSync(fd, randomBytes(1 << 20));
closeSync(fd);

// Resident memory of every process whose command line names this profile.
const profile = join(scratch, 'profile');
function browserRss() {
  let kib = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(profile)) continue;
      kib += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] ?? 0);
    } catch { /* gone */ }
  }
  return kib;
}

const page = await serveFolder(webDir, { '/nibhex-library.js': library });
const floor = await serveFolder(webDir, { '/nibhex-encoder.js': floorEncoder });
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync', '--disable-quic', '--enable-precise-memory-info'],
});
// Before the page's own scripts: the long tasks and frame gaps it has, and
// the time from the file's choice to the save link.
await context.addInitScript(() => {
  window.bench = { longTasks: [], frameGap: 0, listed: null, ready: null };
  // When the page's worker says it is ready, from the navigation's start.
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', ({ data }) => {
        if (data.type === 'ready') window.bench.ready ??= performance.now();
      });
    }
  };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.bench.longTasks.push(entry.duration);
  }).observe({ type: 'longtask' });
  let last = 0;
  const frame = (now) => {
    if (last && window.bench.watching) window.bench.frameGap = Math.max(window.bench.frameGap, now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  window.bench.listed = new Promise((resolve) => {
    addEventListener('DOMContentLoaded', () => {
      let chosen = 0;
      document.getElementById('file').addEventListener('change', () => { chosen = performance.now(); });
      const save = document.getElementById('save');
      new MutationObserver(() => {
        if (!save.hidden || document.getElementById('message').classList.contains('error')) {
          resolve({ ms: performance.now() - chosen, message: document.getElementById('message').textContent });
        }
      }).observe(save, { attributes: true });
    });
  });
});

// Has the page list the input; resolves to its time and what it says.
async function chooseFile(tab) {
  await tab.setInputFiles('#file', input);
  return tab.evaluate(() => window.bench.listed);
}

// Lists the input in a fresh tab at url (or has act(tab) do something else); returns the page's time and what
// it says, and calls during() every 100 ms while it lists.
async function list(url, during = async () => {}, act = chooseFile) {
  const tab = await context.newPage();
  await tab.goto(url);
  await tab.evaluate(() => worker);  // the worker ready (or refused), as it is long before a user chooses
  await tab.evaluate(() => { window.bench.watching = true; });
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      await during(tab).catch(() => {});
      await new Promise((wait) => setTimeout(wait, 100));
    }
  })();
  const result = await act(tab);
  sampling = false;
  await sampler;
  if (!/ characters(, made in| through)/.test(result.message)) throw new Error(`${url}: ${result.message}`);
  const seen = await tab.evaluate(() => ({
    longTasks: window.bench.longTasks, frameGap: window.bench.frameGap,
    loaded: performance.getEntriesByType('navigation')[0].loadEventEnd, ready: window.bench.ready,
  }));
  await tab.close();
  return { ...result, ...seen };
}

function nativeRun() {
  const inFd = openSync(input, 'r');
  const outFd = openSync(join(scratch, 'native.nib'), 'w');
  const started = performance.now();
  const run = spawnSync(native, [], { stdio: [inFd, outFd, 'inherit'] });
  const ms = performance.now() - started;
  closeSync(inFd);
  closeSync(outFd);
  if (run.status !== 0) throw new Error(`${native}: status ${run.status}`);
  return { ms };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fileUrl = 'file://' + join(webDir, 'index.html');
console.log(`${mode}: ${mib} MiB of random bytes; Chromium ${context.browser()?.version() ?? ''}`.trim());

if (mode === 'speed') {
  const rows = [
    ['floor: page and worker, no encoding', () => list(floor.url)],
    ['page, served: worker, private file system', () => list(page.url)],
    ['page, file://: own thread, Blob', () => list(fileUrl)],
    ['native: nibhex <in >out', nativeRun],
  ];
  const results = rows.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (const [i, [, run]] of rows.entries()) results[i].push(await run());
  }
  const floorMs = median(results[0].map((r) => r.ms));
  const startUp = (values) => (values.some((v) => v == null) ? '' : median(values).toFixed(0));
  console.log('| way | median s | x floor | all rounds, s | page loaded, ms | worker ready, ms |\n|---|---|---|---|---|---|');
  for (const [i, [name]] of rows.entries()) {
    const m = median(results[i].map((r) => r.ms));
    console.log(`| ${name} | ${(m / 1000).toFixed(3)} | ${(m / floorMs).toFixed(2)} | ` +
      `${results[i].map((r) => (r.ms / 1000).toFixed(2)).join(' ')} | ${startUp(results[i].map((r) => r.loaded))} | ` +
      `${startUp(results[i].map((r) => r.ready))} |`);
  }
} else if (mode === 'tasks') {
  for (const [name, url] of [['served (worker)', page.url], ['file:// (own thread)', fileUrl]]) {
    const result = await list(url);
    const tasks = [...result.longTasks].sort((a, b) => b - a);
    console.log(`${name}: ${result.message}`);
    console.log(`  main-thread tasks over 50 ms: ${tasks.length}; longest: ` +
      `${tasks.slice(0, 5).map((t) => t.toFixed(0) + ' ms').join(', ') || 'none'}; ` +
      `longest gap between animation frames: ${result.frameGap.toFixed(0)} ms`);
  }
} else if (mode === 'library') {
  const tab = await context.newPage();
  await tab.goto(page.url);
  const table = await tab.evaluate(async ([mib, rounds]) => {
    const lib = await import('/nibhex-library.js');
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const lines = [];
    for (const [label, size] of [['1 KiB', 1 << 10], ['64 KiB', 64 << 10], [`${mib} MiB`, mib << 20]]) {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 65536) crypto.getRandomValues(bytes.subarray(i, i + 65536));
      const ready = new TextEncoder().encode(lib.nibhex(bytes));  // the listing's own bytes
      const destination = new Uint8Array(ready.length);
      const utf8 = new TextDecoder();
      const latin1 = new TextDecoder('latin1');
      const calls = Math.max(1, Math.floor((64 << 20) / size));
      const run = {
        toHex: () => bytes.toHex(),
        'floor, UTF-8': () => utf8.decode(ready),
        'floor, latin1': () => latin1.decode(ready),
        nibhex: () => lib.nibhex(bytes),
        encodeInto: () => new lib.NibhexEncoder().encodeInto(bytes, destination),
      };
      const times = Object.fromEntries(Object.keys(run).map((row) => [row, []]));
      for (let round = 0; round <= rounds; round++) {
        for (const [row, f] of Object.entries(run)) {
          const start = performance.now();
          for (let i = 0; i < calls; i++) f();
          if (round > 0) times[row].push((performance.now() - start) * 1e6 / (calls * size));
        }
      }
      const ns = Object.fromEntries(Object.entries(times).map(([row, t]) => [row, median(t)]));
      const floor = Math.min(ns['floor, UTF-8'], ns['floor, latin1']);
      lines.push(`| ${label} | ${Object.values(ns).map((v) => v.toFixed(3)).join(' | ')} | ` +
        `${(ns.nibhex / floor).toFixed(2)} | ${(ns.toHex / ns.nibhex).toFixed(2)} | ${(ns.toHex / ns.encodeInto).toFixed(2)} |`);
    }
    return lines;
  }, [mib, rounds]);
  console.log('ns per input byte, medians of interleaved rounds\n' +
    '| size | toHex() | floor, UTF-8 | floor, latin1 | nibhex() | encodeInto | nibhex() x floor | toHex / nibhex() | toHex / encodeInto |\n' +
    '|---|---|---|---|---|---|---|---|---|');
  console.log(table.join('\n'));
} else if (mode === 'lighthouse') {
  const { default: lighthouse } = await import(require.resolve('lighthouse'));
  const chromeLauncher = await import(require.resolve('chrome-launcher'));
  const scores = [];
  for (let round = 0; round < rounds; round++) {
    mkdirSync(join(scratch, `lighthouse-${round}`));
    const chrome = await chromeLauncher.launch({
      chromePath: '/usr/bin/chromium', userDataDir: join(scratch, `lighthouse-${round}`),
      chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
        '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic'],
    });
    try {
      const { lhr } = await lighthouse(page.url, { port: chrome.port, logLevel: 'error', onlyCategories: ['performance'] });
      const metric = (id) => lhr.audits[id].numericValue.toFixed(0);
      scores.push(Math.round(lhr.categories.performance.score * 100));
      console.log(`round ${round + 1}: performance ${scores.at(-1)}; FCP ${metric('first-contentful-paint')} ms, ` +
        `LCP ${metric('largest-contentful-paint')} ms, TBT ${metric('total-blocking-time')} ms, ` +
        `CLS ${lhr.audits['cumulative-layout-shift'].numericValue.toFixed(3)}`);
    } finally {
      await chrome.kill();
    }
  }
  console.log(`performance score: median ${median(scores)}, lowest ${Math.min(...scores)}, highest ${Math.max(...scores)}`);
} else {
  const heaps = [];
  let peakRss = browserRss();
  // The browser's memory on a timer of this process's own, since a page busy
  // with a stream answers evaluate() only now and then.
  const rssSamples = [];
  const rssTimer = setInterval(() => rssSamples.push(browserRss()), 100);
  const streamed = async (tab) => {
    await tab.setInputFiles('#file', input);
    await tab.evaluate(async () => {
      const { NibhexEncoderStream } = await import('/nibhex-library.js');
      const file = document.getElementById('file').files[0];
      let characters = 0;
      const started = performance.now();
      await file.stream().pipeThrough(new NibhexEncoderStream())
        .pipeTo(new WritableStream({ write(chunk) { characters += chunk.length; } }));
      document.getElementById('message').textContent =
        `${file.size} bytes, a listing of ${characters} characters through the stream in ` +
        `${((performance.now() - started) / 1000).toFixed(2)} s`;
    });
    return { message: await tab.textContent('#message') };
  };
  const result = await list(page.url, async (tab) => {
    peakRss = Math.max(peakRss, browserRss());
    heaps.push(await tab.evaluate(() => performance.memory.usedJSHeapSize));
  }, mode === 'stream' ? streamed : chooseFile);
  clearInterval(rssTimer);
  peakRss = Math.max(peakRss, ...rssSamples);
  const m = (bytes) => (bytes / 2 ** 20).toFixed(1);
  console.log(`page says: ${result.message}`);
  console.log(`page's JavaScript heap, MiB, ${heaps.length} samples: first ${m(heaps[0])}, ` +
    `largest ${m(Math.max(...heaps))}, last ${m(heaps.at(-1))}`);
  const tenths = Array.from({ length: 11 }, (_, i) => heaps[Math.min(heaps.length - 1, Math.round(i * (heaps.length - 1) / 10))]);
  console.log(`heap at each tenth of the run, MiB: ${tenths.map(m).join(' ')}`);
  console.log(`browser's peak resident memory, all processes: ${(peakRss / 1024).toFixed(0)} MiB`);
  const rssTenths = Array.from({ length: 11 }, (_, i) => rssSamples[Math.round(i * (rssSamples.length - 1) / 10)]);
  console.log(`browser's resident memory at each tenth of the run, MiB: ${rssTenths.map((k) => (k / 1024).toFixed(0)).join(' ')}`);
}
await context.close();
page.server.close();
floor.server.close();
rmSync(scratch, { recursive: true, force: true });
