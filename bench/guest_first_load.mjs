#!/usr/bin/env node
// A guest's first load of a table's QR page on a phone: the real program headless, Chromium with
// a phone's window, its CPU slowed down four times and its network held to 10 Mbit/s, an empty
// cache for every run. Each run loads the page twice: once accepting Brotli as a phone's browser
// does on https:// ("Accept-Encoding: gzip, deflate, br") and once accepting no encoding
// ("identity": left out, the browser would add its own). Reports the bytes on the wire of both
// (product photos aside) and their ratio (goal: compressed at most a third), the time from the
// start of the navigation until the menu shows on the compressed load (goal: under 1.5 s), and the
// staff application's bundle after Brotli (goal: under 300 KB). Each run also loads the page as a
// phone on the café's network does, with the browser's own Accept-Encoding: Chromium offers Brotli
// to https:// and loopback addresses only, so over plain http:// to the café's address it asks for
// "gzip, deflate". That origin is a host name that the browser resolves to loopback (so the
// traffic stays on this machine) and that it does not count as loopback itself; its bytes against
// the identity load have the same goal, at most a third. Figures are printed, also as figure lines
// for `make bench`'s table; nothing here passes or fails a build.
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
import { printFigure } from './figure.mjs';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const GOAL_MS = 1500;
const BUNDLE_GOAL = 300 * 1024;
const PHONE = { width: 390, height: 844 };
const MBIT = 1_000_000 / 8;
const RATIO_GOAL = 0.3333;
// What each load accepts: a phone's browser, and a client that takes the files as they are.
const ENCODINGS = { br: 'gzip, deflate, br', identity: 'identity' };
// The café's address as the phone's browser sees it: a name, not a loopback address, mapped to
// loopback by the browser's own resolver.
const NETWORK_HOST = 'kafe.zelvorin.test';
// Product photos are not part of the page's own weight; they load lazily and are counted apart.
const isPhoto = (url) => new URL(url).pathname.startsWith('/api/img/');

const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: 'build' },
    runs: { type: 'string', default: '5' },
    chromium: { type: 'string', default: process.env.ZELVORIN_CHROMIUM },
  },
});
installExitHandlers(600_000);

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

// A first load; acceptEncoding null leaves the header to the browser.
async function firstLoad(browser, url, acceptEncoding) {
  const context = await browser.newContext({
    viewport: PHONE,
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
    locale: 'tr-TR',
    ...(acceptEncoding ? { extraHTTPHeaders: { 'Accept-Encoding': acceptEncoding } } : {}),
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
    let photoBytes = 0;
    const requests = new Set();
    const urls = new Map();
    // How the answers other than photos came: their Content-Encoding, "none" without one.
    const encodings = {};
    cdp.on('Network.requestWillBeSent', (event) => {
      requests.add(event.request.url);
      urls.set(event.requestId, event.request.url);
    });
    // What the browser sent as Accept-Encoding, as it went on the wire.
    let sent = null;
    cdp.on('Network.requestWillBeSentExtraInfo', (event) => {
      for (const [key, value] of Object.entries(event.headers))
        if (sent === null && key.toLowerCase() === 'accept-encoding') sent = value;
    });
    cdp.on('Network.responseReceived', (event) => {
      if (isPhoto(event.response.url)) return;
      const headers = Object.fromEntries(
        Object.entries(event.response.headers).map(([key, value]) => [key.toLowerCase(), value]),
      );
      const encoding = headers['content-encoding'] || 'none';
      encodings[encoding] = (encodings[encoding] ?? 0) + 1;
    });
    cdp.on('Network.loadingFinished', (event) => {
      const requested = urls.get(event.requestId);
      if (requested && isPhoto(requested)) photoBytes += event.encodedDataLength;
      else bytes += event.encodedDataLength;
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
    return { shownMs, bytes, photoBytes, encodings, sent, requests: requests.size, ...phases };
  } finally {
    await context.close();
  }
}

try {
  const sizes = bundleSizes(sizeDist);
  // The program answers only the names it knows: the café's name is listed for it.
  const program = await startProgram({
    binary: join(buildDir, 'zelvorin'),
    dist,
    env: { ZELVORIN_LAN_HOSTS: NETWORK_HOST },
  });
  const playwright = await loadPlaywright(REPO);
  const { browser } = await launchBrowser({
    playwright,
    executablePath: findChromium(options.chromium),
    extraArgs: [`--host-resolver-rules=MAP ${NETWORK_HOST} 127.0.0.1`],
  });
  const token = await tableToken(browser, program.url);
  // The three kinds of load take turns, so that the machine's load weighs on all alike.
  const runs = [];
  const identityRuns = [];
  const networkRuns = [];
  for (let i = 0; i < Number(options.runs); i += 1) {
    runs.push(await firstLoad(browser, `${program.url}/qr/${token}`, ENCODINGS.br));
    identityRuns.push(await firstLoad(browser, `${program.url}/qr/${token}`, ENCODINGS.identity));
    networkRuns.push(
      await firstLoad(browser, `http://${NETWORK_HOST}:${program.port}/qr/${token}`, null),
    );
  }
  await program.stop();

  const shown = runs.map((r) => r.shownMs);
  const bytes = median(runs.map((r) => r.bytes));
  const identityBytes = median(identityRuns.map((r) => r.bytes));
  const ratio = identityBytes > 0 ? bytes / identityBytes : NaN;
  const encodings = (list) =>
    Object.entries(
      list.reduce((all, r) => {
        for (const [name, count] of Object.entries(r.encodings))
          all[name] = (all[name] ?? 0) + count;
        return all;
      }, {}),
    )
      .map(([name, count]) => `${name} ${count}`)
      .join(', ');
  console.log('guest first load of /qr/{token}, phone profile (4x CPU slow-down, 10 Mbit/s)');
  console.log(`  web files: ${embeds ? 'embedded in the program' : `served from ${dist}`}`);
  console.log(`  runs: ${runs.length}`);
  console.log(
    `  menu shown: median ${median(shown).toFixed(0)} ms, worst ${Math.max(...shown).toFixed(0)} ms` +
      ` (goal under ${GOAL_MS} ms: ${Math.max(...shown) < GOAL_MS ? 'met' : 'NOT met'})`,
  );
  console.log(
    `  bytes on the wire accepting Brotli: ${kb(bytes)} in ${runs[0].requests} requests` +
      ` (answers' encodings over all runs: ${encodings(runs)})`,
  );
  console.log(
    `  bytes on the wire accepting no encoding: ${kb(identityBytes)} in ${identityRuns[0].requests}` +
      ` requests (encodings: ${encodings(identityRuns)})`,
  );
  console.log(
    `  compressed / plain: ${ratio.toFixed(3)} (goal at most ${RATIO_GOAL}:` +
      ` ${ratio <= RATIO_GOAL ? 'met' : 'NOT met'}); photos apart:` +
      ` ${kb(median(runs.map((r) => r.photoBytes)))} compressed, ` +
      `${kb(median(identityRuns.map((r) => r.photoBytes)))} plain`,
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
  printFigure('qr first load menu shown, worst', Math.max(...shown), 'ms', `< ${GOAL_MS}`);
  printFigure('qr first load bytes br', bytes / 1024, 'KB');
  printFigure('qr first load bytes identity', identityBytes / 1024, 'KB');
  printFigure('qr first load bytes br / identity', ratio, 'x', `<= ${RATIO_GOAL}`);
  const networkBytes = median(networkRuns.map((r) => r.bytes));
  const networkRatio = identityBytes > 0 ? networkBytes / identityBytes : NaN;
  console.log(
    `  bytes on the wire at http://${NETWORK_HOST} with the browser's own Accept-Encoding` +
      ` (${networkRuns[0].sent ?? 'none'}): ${kb(networkBytes)} (encodings: ${encodings(networkRuns)})`,
  );
  console.log(
    `  café address / plain: ${networkRatio.toFixed(3)} (goal at most ${RATIO_GOAL}:` +
      ` ${networkRatio <= RATIO_GOAL ? 'met' : 'NOT met'})`,
  );
  printFigure('qr first load bytes, network address, browser header', networkBytes / 1024, 'KB');
  printFigure(
    'qr first load bytes, network address / identity',
    networkRatio,
    'x',
    `<= ${RATIO_GOAL}`,
  );
  printFigure('staff bundle after brotli', sizes.total / 1024, 'KB', `< ${BUNDLE_GOAL / 1024}`);
} finally {
  await cleanupAll();
}
process.exit(0);
