#!/usr/bin/env node
// Browser tests of the staff application: starts the real program headless on a free port with
// an empty data folder, drives the system's Chromium with playwright-core at a desktop (1280x800),
// a tablet (768 px wide) and a phone (390 px wide) window size, saves a screenshot of each main
// screen and prints the measured figures.
//
//   node tests/e2e/run.mjs [--build build] [--dist <web build>] [--out <folder>]
//                          [--viewport desktop|tablet|phone|all] [--chromium <path>] [--timeout <s>]
//                          [--scenario staff-app|customer-tenders|reports|counter|admin|back-room|
//                                      public-pages|all]
//                          [--dry-run]
//
// --scenario chooses what runs at each size: the day at the counter (staff_app.mjs), the payment
// on a customer's account and from a gift card (customer_tenders.mjs), the reports screen
// (reports.mjs), the deliveries, bookings, order dialogs, shifts and strips (counter.mjs), the
// administration pages (admin.mjs), the back room of the administration screen (back_room.mjs),
// the guest and device pages with the browser preview (public_pages.mjs), or all of them (the
// default), each on its own fresh program.
//
// --dist serves that web build from disk (ZELVORIN_DIST) instead of the embedded files; a build
// folder configured with ZELVORIN_WEB=OFF embeds none, so web/dist is used there by default.
// --dry-run checks the harness alone (browser, screenshots, clean-up, bundle size) against a
// static copy of the web build, without the program. Every page opened runs under the server's
// content-security policy, and a scenario in which any page broke it fails. Exit code 0 when
// every case passed.

import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { findChromium, launchBrowser, loadPlaywright, watchContentPolicy } from './lib/browser.mjs';
import { cleanupAll, installExitHandlers, removeAtExit } from './lib/cleanup.mjs';
import { bundleSizes, kb } from './lib/measure.mjs';
import { runAdmin } from './admin.mjs';
import { runCounter } from './counter.mjs';
import { runBackRoom } from './back_room.mjs';
import { runCustomerTenders } from './customer_tenders.mjs';
import { runPublicPages } from './public_pages.mjs';
import { runReports } from './reports.mjs';
import { buildEmbedsWeb, startProgram } from './lib/program.mjs';
import { Runner } from './lib/runner.mjs';
import { serveStatic } from './lib/static_server.mjs';
import { outputFolder, runStaffApp, viewports } from './staff_app.mjs';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const BUNDLE_LIMIT = 300 * 1024;

const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: 'build' },
    dist: { type: 'string' },
    out: { type: 'string' },
    viewport: { type: 'string', default: 'all' },
    chromium: { type: 'string', default: process.env.ZELVORIN_CHROMIUM },
    timeout: { type: 'string', default: '900' },
    scenario: { type: 'string', default: 'all' },
    'dry-run': { type: 'boolean', default: false },
  },
});

const SCENARIOS = {
  'staff-app': { run: runStaffApp, folder: '' },
  'customer-tenders': { run: runCustomerTenders, folder: 'customer-tenders' },
  reports: { run: runReports, folder: 'reports' },
  counter: { run: runCounter, folder: 'counter' },
  admin: { run: runAdmin, folder: 'admin' },
  'back-room': { run: runBackRoom, folder: 'back-room' },
  'public-pages': { run: runPublicPages, folder: 'public-pages' },
};
const scenarioNames = options.scenario === 'all' ? Object.keys(SCENARIOS) : [options.scenario];
if (scenarioNames.some((name) => SCENARIOS[name] === undefined)) {
  console.error(
    `unknown scenario "${options.scenario}" (${Object.keys(SCENARIOS).join(', ')} or all)`,
  );
  process.exit(2);
}

installExitHandlers(Number(options.timeout) * 1000);

const buildDir = resolve(REPO, options.build);
const outDir = resolve(options.out ?? join(buildDir, 'e2e-output'));
const chosen =
  options.viewport === 'all' ? Object.values(viewports) : [viewports[options.viewport]];
if (chosen.some((viewport) => viewport === undefined)) {
  console.error(
    `unknown viewport "${options.viewport}" (${Object.keys(viewports).join(', ')} or all)`,
  );
  process.exit(2);
}

// Everything temporary of this run, the browser's profile folders included (playwright puts
// them under the system's temporary folder), lives under one folder that is removed at the end.
const runRoot = mkdtempSync(join(tmpdir(), 'zelvorin-e2e-run-'));
removeAtExit(runRoot);
process.env.TMPDIR = runRoot;

// The pictures of an earlier run are replaced; a folder that holds anything else is not ours to
// empty.
if (
  existsSync(outDir) &&
  readdirSync(outDir).length > 0 &&
  !existsSync(join(outDir, 'summary.json'))
) {
  console.error(
    `${outDir} is not empty and holds no earlier run's summary.json; choose another --out`,
  );
  process.exit(2);
}
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });

const runner = new Runner({ outputDir: outDir });
let exitCode = 0;
try {
  const dist = chooseDist();
  const binary = join(buildDir, 'zelvorin');
  await runner.run('the built JS and CSS stay under 300 KB after Brotli', () => {
    const sizeDist = dist ?? join(buildDir, 'web-dist');
    if (!existsSync(join(sizeDist, 'assets'))) throw new Error(`no web build at ${sizeDist}`);
    const sizes = bundleSizes(sizeDist);
    for (const file of sizes.files)
      runner.figure(`brotli ${file.name}`, `${kb(file.brotli)} (raw ${kb(file.raw)})`);
    runner.figure('brotli JS+CSS total', `${kb(sizes.total)} of ${kb(BUNDLE_LIMIT)}`);
    if (sizes.total > BUNDLE_LIMIT)
      throw new Error(`${kb(sizes.total)} is over the ${kb(BUNDLE_LIMIT)} budget`);
  });

  const executablePath = findChromium(options.chromium);
  const playwright = await loadPlaywright(REPO);
  const { browser } = await launchBrowser({ playwright, executablePath });
  // Every page of every scenario runs under the server's content-security policy; one that breaks
  // it fails the scenario.
  const policy = watchContentPolicy(browser);

  for (const viewport of chosen) {
    console.log(`\n== ${viewport.name} ${viewport.width}x${viewport.height}`);
    if (options['dry-run']) {
      await dryRun({
        runner: runner.inFolder(outputFolder(outDir, viewport)),
        browser,
        viewport,
        dist: dist ?? join(buildDir, 'web-dist'),
      });
      continue;
    }
    for (const name of scenarioNames) {
      const scenario = SCENARIOS[name];
      const suffix = scenario.folder === '' ? '' : ` (${name})`;
      const viewportRunner = runner.inFolder(join(outputFolder(outDir, viewport), scenario.folder));
      let program;
      const started = await runner.run(
        `${viewport.name}: the program starts headless${suffix}`,
        async () => {
          program = await startProgram({
            binary,
            dist,
            logFile: join(
              outDir,
              `program-${viewport.name}${scenario.folder === '' ? '' : `-${scenario.folder}`}.log`,
            ),
          });
          runner.figure(`${viewport.name}${suffix}: program`, program.url);
        },
      );
      if (!started) continue;
      try {
        // A scenario that needs a second program (two branches) starts it through `start`.
        const start = (label) =>
          startProgram({
            binary,
            dist,
            logFile: join(outDir, `program-${viewport.name}-${scenario.folder}-${label}.log`),
          });
        await scenario.run({
          runner: viewportRunner,
          browser,
          program,
          viewport,
          start,
          staticDist: dist ?? join(buildDir, 'web-dist'),
        });
      } finally {
        await program.stop();
      }
      await runner.run(`${viewport.name}: no page broke the content-security policy${suffix}`, () =>
        policy.assertNone(`${viewport.name}${suffix}`),
      );
    }
  }
} catch (error) {
  console.error(`\nthe run could not go on: ${error?.message ?? error}`);
  exitCode = 2;
} finally {
  report();
  await cleanupAll();
}
process.exit(exitCode || (runner.failed.length > 0 ? 1 : 0));

function chooseDist() {
  if (options.dist) return resolve(options.dist);
  if (buildEmbedsWeb(buildDir)) return null;
  const dist = join(REPO, 'web', 'dist');
  if (!existsSync(join(dist, 'index.html'))) {
    throw new Error(
      `${buildDir} embeds no web files and ${dist} holds no build: run npm run build in web/`,
    );
  }
  return dist;
}

function report() {
  const counts = { passed: 0, failed: 0, skipped: 0 };
  for (const result of runner.results) counts[result.status] += 1;
  console.log(`\n${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
  if (runner.figures.length > 0) {
    console.log('\nfigures:');
    for (const figure of runner.figures) console.log(`  ${figure.label}: ${figure.text}`);
  }
  console.log(`\nscreenshots and logs: ${outDir}`);
  writeFileSync(
    join(outDir, 'summary.json'),
    JSON.stringify({ results: runner.results, figures: runner.figures }, null, 2),
  );
}

// The harness without the program: the web build served by a few lines of Node, opened at the
// viewport's size and photographed. It proves the browser starts, pictures are written and
// everything is cleaned up; it tests nothing of the program.
async function dryRun({ runner: viewportRunner, browser, viewport, dist }) {
  const server = await serveStatic(dist, 'stop the dry-run server');
  const { stop } = server;
  const url = `${server.url}/`;
  const context = await browser.newContext({
    viewport: { width: viewport.width, height: viewport.height },
  });
  try {
    await viewportRunner.run(`${viewport.name}: dry run opens the web build`, async () => {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(url, { waitUntil: 'load', timeout: 20_000 });
      await page.locator('#root').waitFor({ state: 'attached', timeout: 10_000 });
      const path = await viewportRunner.shoot(page, '00-dry-run');
      viewportRunner.figure(`${viewport.name}: dry-run screenshot`, path);
      if (errors.length > 0) throw new Error(`the page threw: ${errors.join(' | ')}`);
    });
  } finally {
    await context.close();
    await stop();
  }
}
