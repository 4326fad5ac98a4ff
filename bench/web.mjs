// Lists a large file in the web page, in Debian's Chromium (headless, driven
// by playwright-core from tests/browser), and reports the time, the page's
// JavaScript heap as it goes, and the peak memory of all the browser's
// processes (resident set, sampled every 100 ms from /proc).
//
//   node bench/web.mjs [MiB, default 1024] [web folder, default build/wasm32-wasi/web]
import { createRequire } from 'node:module';
import { openSync, writeSync, closeSync, readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const require = createRequire(new URL('../tests/browser/', import.meta.url));
const { chromium } = require('playwright-core');
const mib = Number(process.argv[2] ?? 1024);
const webDir = resolve(process.argv[3] ?? 'build/wasm32-wasi/web');
const scratch = mkdtempSync(join(tmpdir(), 'nibhex-web-bench-'));

// Random bytes, written a MiB at a time.
const input = join(scratch, 'input.bin');
const fd = openSync(input, 'w');
const piece = randomBytes(1 << 20);
for (let i = 0; i < mib; i++) writeSync(fd, piece);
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

const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--no-first-run', '--disable-sync', '--enable-precise-memory-info'],
});
const page = await context.newPage();
await page.goto('file://' + join(webDir, 'index.html'));
let peakRss = browserRss();
const heaps = [];
const sampler = setInterval(async () => {
  peakRss = Math.max(peakRss, browserRss());
  try { heaps.push(await page.evaluate(() => performance.memory.usedJSHeapSize)); } catch { /* navigating */ }
}, 100);
const started = performance.now();
await page.setInputFiles('#file', input);
await page.waitForSelector('#save:not([hidden]), #message.error', { timeout: 3_600_000 });
const seconds = (performance.now() - started) / 1000;
clearInterval(sampler);
console.log(`${mib} MiB listed in ${seconds.toFixed(1)} s (${(mib / seconds).toFixed(0)} MiB/s)`);
console.log(`page says: ${await page.textContent('#message')}`);
console.log(`page's JavaScript heap, MiB, ${heaps.length} samples: first ${(heaps[0] / 2 ** 20).toFixed(1)}, ` +
  `largest ${(Math.max(...heaps) / 2 ** 20).toFixed(1)}, last ${(heaps.at(-1) / 2 ** 20).toFixed(1)}`);
const tenths = Array.from({ length: 11 }, (_, i) => heaps[Math.min(heaps.length - 1, Math.round(i * (heaps.length - 1) / 10))]);
console.log(`heap at each tenth of the run, MiB: ${tenths.map((h) => (h / 2 ** 20).toFixed(0)).join(' ')}`);
console.log(`browser's peak resident memory, all processes: ${(peakRss / 1024).toFixed(0)} MiB`);
await context.close();
rmSync(scratch, { recursive: true, force: true });
