#!/usr/bin/env node
// The owner's reports at a big restaurant's scale, timed from the tap in Chromium at tablet size
// (820 × 1180) against the real program headless. The data folder is seeded before the program
// starts with the scale of bench/report_scale_bench.cpp (two years, about 200,000 closed orders
// with their kitchen tickets; its `--seed-file` run writes it). On the reports screen each step
// changes the date of a tab: the period report over a year (its start date set a year back), the
// insights tab over a year and over its own 30 days (its busy hours, preparation times and menu
// analysis asked for at once, as the page does), the profit over a year, and the day end of a
// full past day.
//
// A step's time runs inside the page, from the timestamp of the input event of the date change to
// the first animation frame after the page has the answers of every report request the change
// made and has drawn them: the time playwright and the DevTools protocol take to deliver the
// change is not counted. The start date moves by one day between runs, so every run asks anew.
// Each figure is the median of its runs; figures are printed, also as figure lines for
// `make bench`'s table. Goal: 300 ms from the tap for each (the profit and the day end no slower
// than before).
//
//   node bench/report_scale_browser.mjs [--build build] [--runs 6] [--chromium <path>]

import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { findChromium, launchBrowser, loadPlaywright } from '../tests/e2e/lib/browser.mjs';
import { cleanupAll, installExitHandlers } from '../tests/e2e/lib/cleanup.mjs';
import { median } from '../tests/e2e/lib/measure.mjs';
import { ADMIN_PIN, buildEmbedsWeb, startProgram } from '../tests/e2e/lib/program.mjs';
import { login, navItem, openApp, tap } from '../tests/e2e/lib/staff_app.mjs';
import { printFigure } from './figure.mjs';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const TABLET = { name: 'tablet', width: 820, height: 1180, touch: true };
const GOAL = '<= 300';
const DAY_MS = 86_400_000;
const OFFSET_MS = 3 * 3_600_000;
// Where the program keeps its file under its XDG data home.
const APP_FOLDER = 'com.zelvorin.app';
const DATABASE_FILE = 'zelvorin.db';
const SETTLE_LIMIT_MS = 15_000;

const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: 'build' },
    runs: { type: 'string', default: '6' },
    chromium: { type: 'string', default: process.env.ZELVORIN_CHROMIUM },
  },
});
installExitHandlers(900_000);

const buildDir = resolve(REPO, options.build);
const runs = Number(options.runs);
const dist = buildEmbedsWeb(buildDir) ? null : join(REPO, 'web', 'dist');

/** The calendar day at UTC+3, moved by whole days, as YYYY-MM-DD. */
function localDay(offsetDays) {
  return new Date(Date.now() + OFFSET_MS + offsetDays * DAY_MS).toISOString().slice(0, 10);
}

function seedFile() {
  const folder = mkdtempSync(join(tmpdir(), 'zelvorin-report-scale-'));
  const file = join(folder, DATABASE_FILE);
  const seeder = join(buildDir, 'bench', 'report_scale_bench');
  const done = spawnSync(seeder, ['--seed-file', file], { stdio: 'inherit' });
  if (done.status !== 0) throw new Error(`${seeder} --seed-file ended with ${done.status}`);
  return { folder, file };
}

// Counts the page's report requests: each POST to /api/command whose body names one of the
// watched commands or actions, and when its answer has been read. Installed once in the page.
async function watchRequests(page) {
  await page.evaluate(() => {
    const watch = { names: [], started: 0, finished: 0, inflight: 0, lastFinish: 0 };
    window.__zelvorinWatch = watch;
    const plain = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = typeof input === 'string' ? input : input.url;
      const body = typeof init?.body === 'string' ? init.body : '';
      const watched =
        url.includes('/api/command') && watch.names.some((name) => body.includes(`"${name}"`));
      if (!watched) return plain(input, init);
      watch.started += 1;
      watch.inflight += 1;
      try {
        const answer = await plain(input, init);
        const text = await answer.text();
        return new Response(text, {
          status: answer.status,
          statusText: answer.statusText,
          headers: answer.headers,
        });
      } finally {
        watch.inflight -= 1;
        watch.finished += 1;
        watch.lastFinish = performance.now();
      }
    };
  });
}

// Arms the page for one change: from the input event's timestamp until the first frame after the
// page drew the answers of every watched request the change made (no new one 100 ms after).
async function arm(page, names, limit) {
  await page.evaluate(
    ({ names, limit }) => {
      const watch = window.__zelvorinWatch;
      watch.names = names;
      watch.started = 0;
      watch.finished = 0;
      const state = { start: null, drawnAfter: -1 };
      document.addEventListener(
        'input',
        (event) => {
          state.start = event.timeStamp;
        },
        { capture: true, once: true },
      );
      window.__zelvorinSettled = new Promise((resolve) => {
        let settled = false;
        const finish = (value) => {
          if (settled) return;
          settled = true;
          observer.disconnect();
          clearTimeout(timer);
          resolve(value);
        };
        const answered = () =>
          state.start !== null && watch.started > 0 && watch.inflight === 0 && watch.finished > 0;
        const observer = new MutationObserver(() => {
          if (!answered() || performance.now() < watch.lastFinish) return;
          const finishedSoFar = watch.finished;
          requestAnimationFrame((frame) => {
            state.drawnAfter = frame;
            setTimeout(() => {
              if (watch.started === finishedSoFar && watch.inflight === 0) {
                finish({ ms: state.drawnAfter - state.start, requests: finishedSoFar });
              }
            }, 100);
          });
        });
        observer.observe(document.body, {
          subtree: true,
          childList: true,
          characterData: true,
          attributes: true,
        });
        const timer = setTimeout(
          () => finish({ error: `no settled screen within ${limit} ms` }),
          limit,
        );
      });
    },
    { names, limit },
  );
}

async function timeChange(page, field, value, names) {
  await arm(page, names, SETTLE_LIMIT_MS);
  await field.fill(value);
  const result = await page.evaluate(() => window.__zelvorinSettled);
  if (result.error) throw new Error(result.error);
  return result.ms;
}

async function showTab(page, label) {
  await tap(
    page.getByRole('group', { name: 'Rapor' }).getByRole('button', { name: label, exact: true }),
  );
}

// Each step: the tab, the date field it changes, the dates of its runs, the requests it waits for.
const yearBack = (run) => localDay(-365 + (run % 2));
const monthBack = (run) => localDay(-29 + (run % 2));
const STEPS = [
  {
    figure: 'browser: period report 1 year from the tap',
    tab: 'Dönem',
    field: (page) => page.getByLabel('Başlangıç', { exact: true }),
    value: yearBack,
    names: ['get_period_report'],
  },
  {
    figure: 'browser: insights tab 1 year from the tap',
    tab: 'Analiz',
    field: (page) => page.getByLabel('Başlangıç', { exact: true }),
    value: yearBack,
    names: ['menu_engineering', 'heatmap', 'prep_times'],
  },
  {
    figure: 'browser: insights tab 30 days from the tap',
    tab: 'Analiz',
    field: (page) => page.getByLabel('Başlangıç', { exact: true }),
    value: monthBack,
    names: ['menu_engineering', 'heatmap', 'prep_times'],
  },
  {
    figure: 'browser: profit 1 year from the tap',
    tab: 'Kâr',
    field: (page) => page.getByLabel('Başlangıç', { exact: true }),
    value: yearBack,
    names: ['profit_report'],
  },
  {
    figure: 'browser: day end of a full past day from the tap',
    tab: 'Gün sonu',
    field: (page) => page.getByLabel('Rapor günü', { exact: true }),
    value: (run) => localDay(-2 - (run % 2)),
    names: ['get_daily_summary', 'get_audit_logs', 'get_closed_orders'],
  },
];

let seeded = null;
let browser = null;
let program = null;
try {
  seeded = seedFile();
  const { file } = seeded;
  program = await startProgram({
    binary: join(buildDir, 'zelvorin'),
    dist,
    startMs: 120_000,
    prepare: (dataDir) => {
      const folder = join(dataDir, APP_FOLDER);
      mkdirSync(folder, { recursive: true });
      copyFileSync(file, join(folder, DATABASE_FILE));
    },
  });
  const playwright = await loadPlaywright(REPO);
  browser = await launchBrowser({ playwright, executablePath: findChromium(options.chromium) });
  const { page } = await openApp(browser.browser, program.url, TABLET);
  await login(page, ADMIN_PIN);
  await tap(navItem(page, 'Raporlar'));
  await page.getByRole('heading', { name: 'Raporlar', exact: true }).waitFor();
  await watchRequests(page);

  for (const step of STEPS) {
    await showTab(page, step.tab);
    const field = step.field(page);
    await field.waitFor();
    // One change to warm the caches, as the server's benchmark makes one call first.
    await timeChange(page, field, step.value(1), step.names);
    const samples = [];
    for (let run = 0; run < runs; run += 1) {
      samples.push(await timeChange(page, field, step.value(run), step.names));
    }
    const value = median(samples);
    console.log(
      `${step.figure.padEnd(50)} median ${value.toFixed(1)} ms  (${samples
        .map((sample) => sample.toFixed(0))
        .join(', ')})`,
    );
    printFigure(step.figure, value, 'ms', GOAL);
  }
} finally {
  await cleanupAll();
  if (seeded) rmSync(seeded.folder, { recursive: true, force: true });
}
