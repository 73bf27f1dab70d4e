#!/usr/bin/env node
// A guest's first load of a table's QR page on a phone: the real program headless, Chromium with
// a phone's window, its CPU slowed down four times and its network held to 10 Mbit/s, an empty
// cache for every run. Reports the bytes on the wire and the time from the start of the
// navigation until the menu shows (goal: under 1.5 s), and the staff application's bundle after
// Brotli (goal: under 300 KB). Figures are printed; nothing here passes or fails a build.
//
//   node bench/guest_first_load.mjs [--build build] [--runs 5] [--chromium <path>]

import { existsSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { findChromium, launchBrowser, loadPlaywright } from '../tests/e2e/lib/browser.mjs';
import { cleanupAll, installExitHandlers } from '../tests/e2e/lib/cleanup.mjs';
import { bundleSizes, kb, median } from '../tests/e2e/lib/measure.mjs';
import { ADMIN_PIN, buildEmbedsWeb, startProgram } from '../tests/e2e/lib/program.mjs';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const GOAL_MS = 1500;
const BUNDLE_GOAL = 300 * 1024;
const PHONE = { width: 390, height: 844 };
const MBIT = 1_000_000 / 8;

const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: 'build' },
    runs: { type: 'string', default: '5' },
    chromium: { type: 'string', default: process.env.ZELVORIN_CHROMIUM },
  },
});
installExitHandlers(300_000);

const buildDir = resolve(REPO, options.build);
const embeds = buildEmbedsWeb(buildDir);
const dist = embeds ? null : join(REPO, 'web', 'dist');
const sizeDist = dist ?? join(buildDir, 'web-dist');
if (!existsSync(join(sizeDist, 'assets'))) throw new Error(`no web build at ${sizeDist}`);

async function command(request, cmd, args) {
  const answer = await request.post('/api/command', {
    data: { cmd, args },
    failOnStatusCode: false,
  });
  const body = await answer.json().catch(() => ({}));
  if (!answer.ok()) throw new Error(`${cmd}: ${body?.error ?? answer.status()}`);
  return body;
}

// One table's token with the QR menu switched on, through an administrator's session.
async function tableToken(browser, url) {
  const staff = await browser.newContext({ baseURL: url });
  try {
    await command(staff.request, 'verify_pin', { pin_code: ADMIN_PIN });
    const module = (action, payload = {}) =>
      command(staff.request, 'module', { action, payload, staff_id: null, manager_pin: null });
    const settings = await module('settings');
    await module('save_settings', { ...settings, qr_menu: true, qr_ordering: true });
    const tokens = await module('qr_tables');
    return tokens[0].token;
  } finally {
    await staff.close();
  }
}

async function firstLoad(browser, url) {
  const context = await browser.newContext({
    viewport: PHONE,
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    locale: 'tr-TR',
  });
  try {
    // The moment the first category of the menu is in the document, in ms since the navigation
    // started.
    await context.addInitScript(() => {
      const seen = () => {
        if (window.__menuShownAt === undefined && document.querySelector('section[id^="k"] h2')) {
          window.__menuShownAt = performance.now();
          observer.disconnect();
        }
      };
      const observer = new MutationObserver(seen);
      observer.observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false,
      latency: 20,
      downloadThroughput: 10 * MBIT,
      uploadThroughput: 10 * MBIT,
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    let bytes = 0;
    const requests = new Set();
    cdp.on('Network.requestWillBeSent', (event) => requests.add(event.request.url));
    cdp.on('Network.loadingFinished', (event) => {
      bytes += event.encodedDataLength;
    });
    await page.goto(url, { waitUntil: 'load', timeout: 60_000 });
    await page.waitForFunction(() => window.__menuShownAt !== undefined, null, { timeout: 60_000 });
    const shownMs = await page.evaluate(() => window.__menuShownAt);
    // Where the time went: the script's arrival and the menu answer's, from the page's own
    // resource timings.
    const phases = await page.evaluate(() => {
      const entries = performance.getEntriesByType('resource');
      const script = entries.find((e) => /\/assets\/.*\.js$/.test(e.name));
      const menu = entries.find((e) => e.name.includes('/api/qr/'));
      return {
        scriptMs: script?.responseEnd ?? NaN,
        menuStartMs: menu?.startTime ?? NaN,
        menuMs: menu?.responseEnd ?? NaN,
      };
    });
    // Photos load lazily and later; let what the first view asked for finish.
    await page.waitForLoadState('networkidle').catch(() => {});
    return { shownMs, bytes, requests: requests.size, ...phases };
  } finally {
    await context.close();
  }
}

try {
  const sizes = bundleSizes(sizeDist);
  const program = await startProgram({ binary: join(buildDir, 'zelvorin'), dist });
  const playwright = await loadPlaywright(REPO);
  const { browser } = await launchBrowser({
    playwright,
    executablePath: findChromium(options.chromium),
  });
  const token = await tableToken(browser, program.url);
  const runs = [];
  for (let i = 0; i < Number(options.runs); i += 1)
    runs.push(await firstLoad(browser, `${program.url}/qr/${token}`));
  await program.stop();

  const shown = runs.map((r) => r.shownMs);
  console.log('guest first load of /qr/{token}, phone profile (4x CPU slow-down, 10 Mbit/s)');
  console.log(`  web files: ${embeds ? 'embedded in the program' : `served from ${dist}`}`);
  console.log(`  runs: ${runs.length}`);
  console.log(
    `  menu shown: median ${median(shown).toFixed(0)} ms, worst ${Math.max(...shown).toFixed(0)} ms` +
      ` (goal under ${GOAL_MS} ms: ${Math.max(...shown) < GOAL_MS ? 'met' : 'NOT met'})`,
  );
  console.log(
    `  bytes on the wire: ${kb(median(runs.map((r) => r.bytes)))} in ${runs[0].requests} requests`,
  );
  const at = (key) => `${median(runs.map((r) => r[key])).toFixed(0)} ms`;
  console.log(
    `  medians: script arrived ${at('scriptMs')}, menu asked ${at('menuStartMs')}, menu answered ${at('menuMs')}`,
  );
  for (const file of sizes.files)
    console.log(`  brotli ${file.name}: ${kb(file.brotli)} (raw ${kb(file.raw)})`);
  console.log(
    `  staff application bundle after Brotli: ${kb(sizes.total)}` +
      ` (goal under ${kb(BUNDLE_GOAL)}: ${sizes.total < BUNDLE_GOAL ? 'met' : 'NOT met'})`,
  );
} finally {
  await cleanupAll();
}
process.exit(0);
