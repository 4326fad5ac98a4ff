// The checks a web developer runs on the page, served from localhost:
// Lighthouse's accessibility, best-practices and SEO scores must each be 100,
// and axe must find no violation in any of the page's states: idle, listing,
// done and error. (The performance score depends on the machine's load: it
// is measured by bench/web.mjs lighthouse.)
//
//   NIBHEX_WEB_DIR=build/wasm32-wasi/web node --test tests/browser/audit.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { serveFolder } from './serve.mjs';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const tools = await Promise.all([import('playwright-core'), import('@axe-core/playwright'), import('lighthouse'),
  import('chrome-launcher')]).catch(() => null);
if (!existsSync('/usr/bin/chromium') || !tools) {
  throw new Error('the page\'s audits need Debian\'s chromium, playwright-core, @axe-core/playwright and lighthouse: ' +
    'run scripts/install-deps.sh as root (it installs chromium and runs npm ci in tests/browser)');
}
const [{ chromium }, { AxeBuilder }, { default: lighthouse }, chromeLauncher] = tools;

const webDir = resolve(process.env.NIBHEX_WEB_DIR ?? 'build/wasm32-wasi/web');
const scratch = mkdtempSync(join(tmpdir(), 'nibhex-audit-'));
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--no-first-run', '--disable-sync', '--disable-quic'];
const TEST = { timeout: 300_000 };

let server;
let baseUrl;

before(async () => {
  ({ server, url: baseUrl } = await serveFolder(webDir));
});

after(() => {
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

test('Lighthouse scores 100 for accessibility, best practices and SEO', TEST, async () => {
  mkdirSync(join(scratch, 'lighthouse'));
  const chrome = await chromeLauncher.launch({
    chromePath: '/usr/bin/chromium', chromeFlags: ['--headless=new', ...FLAGS], userDataDir: join(scratch, 'lighthouse'),
  });
  try {
    const { lhr } = await lighthouse(baseUrl, {
      port: chrome.port, logLevel: 'error', onlyCategories: ['accessibility', 'best-practices', 'seo'],
    });
    const scores = {};
    const failing = [];
    for (const [id, category] of Object.entries(lhr.categories)) {
      scores[id] = Math.round(category.score * 100);
      for (const ref of category.auditRefs) {
        const audit = lhr.audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) failing.push(`${id}: ${audit.title}`);
      }
    }
    assert.deepEqual({ scores, failing }, { scores: { accessibility: 100, 'best-practices': 100, seo: 100 }, failing: [] });
  } finally {
    await chrome.kill();
  }
});

test('axe finds no violation while idle, listing, done or failed', TEST, async () => {
  const context = await chromium.launchPersistentContext(join(scratch, 'axe'), {
    executablePath: '/usr/bin/chromium', headless: true, args: FLAGS,
  });
  context.setDefaultTimeout(100_000);
  try {
    const page = await context.newPage();
    const violations = {};
    const audit = async (state) => {
      const { violations: found } = await new AxeBuilder({ page }).analyze();
      violations[state] = found.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
    };
    await page.goto(baseUrl);
    await audit('idle');

    // Listing: a sparse GiB takes long enough to look at.
    const big = join(scratch, 'big.bin');
    writeFileSync(big, '');
    truncateSync(big, 1 << 30);
    await page.setInputFiles('#file', big);
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Listing'));
    await audit('listing');

    const small = join(scratch, 'small.bin');
    writeFileSync(small, 'Hi\n');
    await page.setInputFiles('#file', small);
    await page.waitForSelector('#save:not([hidden])');
    await audit('done');

    // Failed: the file changed after it was chosen, so it can no longer be read.
    appendFileSync(small, 'more');
    await page.check('input[name="lineend"][value="crlf"]');
    await page.waitForSelector('#message.error');
    await audit('error');
    assert.deepEqual(violations, { idle: [], listing: [], done: [], error: [] });
  } finally {
    await context.close();
  }
});
