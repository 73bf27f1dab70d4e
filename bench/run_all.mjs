#!/usr/bin/env node
// Runs every benchmark of a build one after another and ends with one table of every figure
// against its goal (`make bench` calls it after building the `benchmarks` target; it builds
// nothing itself):
//   - each benchmark binary in <build>/bench/ with its normal output, once, except the helpers
//     other benchmarks start;
//   - bench/lan_load.sh and any other bench/*.sh that prints figures, given the program;
//   - every bench/*.mjs that prints figures through bench/figure.mjs.
// Each one's output is shown as it comes, with a line every half minute a run stays silent; figure
// lines are read from standard output. A run still going after 30 minutes (BENCH_RUN_MINUTES) is
// stopped with the programs it started and counted as failed. The run's figures are saved to
// <build>/bench-figures.json (the whole output to <build>/bench-output.log); when a saved earlier
// run exists (BENCH_BASELINE=<file>, else <build>/bench-baseline.json) every figure is compared
// with it and one more than 10 % worse is marked.
//
//   node bench/run_all.mjs [--build build] [--only <part of a run's name>]...
//   node bench/run_all.mjs --save-baseline [--build build]   the last run becomes the baseline
//   node bench/run_all.mjs --replay <saved output>... [--build build]   the table of saved output
//
// Ends with status 1 when a benchmark failed or printed a broken figure line; goals that are not
// met are shown in the table and do not change the status.

import { spawn } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  readFileSync,
  readdirSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { collectFigures, compareWithBaseline, formatTable } from './figure_table.mjs';
import { planRuns } from './run_plan.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const REPO = resolve(HERE, '..');
const QUIET_NOTICE_MS = 30_000;
// A run still going after this long is stopped and counted as failed (BENCH_RUN_MINUTES).
const RUN_LIMIT_MS = Number(process.env.BENCH_RUN_MINUTES || 30) * 60_000;
// Marks where each run's output starts in the saved output, and where its standard error
// follows, so that --replay can tell them apart and reads figures from standard output only.
const RUN_MARK = '### run ';
const ERROR_MARK = '### standard error of ';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    build: { type: 'string', default: 'build' },
    only: { type: 'string', multiple: true, default: [] },
    replay: { type: 'boolean', default: false },
    'save-baseline': { type: 'boolean', default: false },
  },
});

const buildDir = resolve(REPO, options.build);
const lastRunFile = join(buildDir, 'bench-figures.json');
const outputFile = join(buildDir, 'bench-output.log');
const baselineFile = process.env.BENCH_BASELINE
  ? resolve(process.env.BENCH_BASELINE)
  : join(buildDir, 'bench-baseline.json');

const duration = (ms) => {
  const seconds = Math.round(ms / 1000);
  return seconds < 60 ? `${seconds}s` : `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
};
const startLoad = loadavg();
const load = () =>
  loadavg()
    .map((value) => value.toFixed(2))
    .join(' ');

// The runs of this build, in the order they are made.
function plan() {
  const benchBin = join(buildDir, 'bench');
  const binaries = existsSync(benchBin)
    ? readdirSync(benchBin).filter((name) => statSync(join(benchBin, name)).isFile())
    : [];
  const scripts = readdirSync(HERE)
    .filter((file) => /\.(sh|mjs)$/.test(file))
    .map((file) => ({ file, text: readFileSync(join(HERE, file), 'utf8') }));
  return planRuns({ buildDir, benchDir: HERE, binaries, scripts, node: process.execPath });
}

// The run going on, stopped with its programs when this runner is interrupted.
let current = null;
function stopGroup(child, signal) {
  try {
    process.kill(-child.pid, signal);
  } catch {
    // The group has ended already.
  }
}
for (const [signal, status] of [
  ['SIGINT', 130],
  ['SIGTERM', 143],
]) {
  process.on(signal, () => {
    if (current) stopGroup(current, 'SIGTERM');
    console.log(`bench: interrupted (${signal})`);
    process.exit(status);
  });
}

// Runs one benchmark with its output shown as it comes; resolves with its exit status and its
// standard output and error, kept apart (a figure line is read from standard output only, whole
// however the two interleave).
function execute(run) {
  return new Promise((resolveRun) => {
    const started = Date.now();
    let lastOutput = started;
    const text = { out: '', err: '' };
    // A process group of its own, so that a run stopped here takes the programs it started with
    // it (a program left running would hold the output open).
    const child = spawn(run.command, run.args, {
      cwd: REPO,
      env: { ...process.env, ZELVORIN_BIN: join(buildDir, 'zelvorin') },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    current = child;
    const take = (key, into) => (chunk) => {
      lastOutput = Date.now();
      text[key] += chunk;
      into.write(chunk);
    };
    child.stdout.on('data', take('out', process.stdout));
    child.stderr.on('data', take('err', process.stderr));
    let overdue = null;
    const notice = setInterval(() => {
      const now = Date.now();
      if (now - started >= RUN_LIMIT_MS && overdue === null) {
        overdue = `stopped after ${duration(now - started)}`;
        console.log(`  ... ${run.name} ${overdue}`);
        stopGroup(child, 'SIGTERM');
        setTimeout(() => stopGroup(child, 'SIGKILL'), 10_000).unref();
      } else if (now - lastOutput >= QUIET_NOTICE_MS) {
        console.log(`  ... ${run.name} still running (${duration(now - started)})`);
        lastOutput = now;
      }
    }, 1000);
    let done = false;
    const finish = (status, why) => {
      if (done) return;
      done = true;
      current = null;
      clearInterval(notice);
      const seconds = (Date.now() - started) / 1000;
      resolveRun({ name: run.name, status, why: overdue ?? why, seconds, ...text });
    };
    child.on('error', (error) => finish(null, error.message));
    child.on('close', (code, signal) => finish(code, signal ? `ended by ${signal}` : null));
  });
}

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch (error) {
    console.log(`bench: ${file} could not be read (${error.message}); no comparison`);
    return null;
  }
}

// The table, the comparison with the baseline and the problems; returns whether all was sound.
// A partial run (--only) does not list the saved figures it did not print.
function report(outputs, failedRuns, runLoad = null, partial = false) {
  const { figures, problems } = collectFigures(outputs);
  const baseline = existsSync(baselineFile) ? readJson(baselineFile) : null;
  const { comparisons, missing: notPrinted } = baseline
    ? compareWithBaseline(figures, baseline)
    : { comparisons: null, missing: [] };
  const missing = partial ? [] : notPrinted;
  console.log('');
  console.log('=== benchmark figures');
  // Timings taken at another load of the machine can differ by more than 10 % for that alone.
  const loadThen = baseline?.load_average?.start?.[0];
  if (baseline)
    console.log(
      `compared with ${baselineFile}` +
        (baseline.saved_at ? ` (run of ${baseline.saved_at})` : '') +
        (typeof loadThen === 'number' && runLoad
          ? `; load average at the start: ${loadThen.toFixed(1)} then, ${runLoad[0].toFixed(1)} now`
          : ''),
    );
  else console.log(`no baseline at ${baselineFile}: \`make bench-baseline\` keeps this run as one`);
  for (const line of formatTable(figures, { comparisons, missing, baselineName: 'the baseline' }))
    console.log(line);
  for (const problem of problems) console.log(`broken figure line: ${problem}`);
  for (const run of failedRuns)
    console.log(`FAILED: ${run.name} (${run.why ?? `exit status ${run.status}`})`);
  return { figures, sound: problems.length === 0 && failedRuns.length === 0 };
}

// The saved output of earlier runs, cut where each run started.
function replayOutputs(files) {
  const outputs = [];
  for (const file of files) {
    let current = { source: basename(file), text: '' };
    outputs.push(current);
    for (const line of readFileSync(file, 'utf8').split('\n')) {
      if (line.startsWith(RUN_MARK)) {
        current = { source: line.slice(RUN_MARK.length), text: '' };
        outputs.push(current);
      } else if (line.startsWith(ERROR_MARK)) {
        current = { source: line.slice(ERROR_MARK.length), text: '' };
      } else {
        current.text += `${line}\n`;
      }
    }
  }
  return outputs;
}

if (options['save-baseline']) {
  if (!existsSync(lastRunFile)) {
    console.error(`bench: no run saved at ${lastRunFile}; run \`make bench\` first`);
    process.exit(1);
  }
  copyFileSync(lastRunFile, baselineFile);
  console.log(`bench: ${lastRunFile} is now the baseline (${baselineFile})`);
  process.exit(0);
}

if (options.replay) {
  if (positionals.length === 0) {
    console.error('bench: --replay needs the saved output files');
    process.exit(2);
  }
  const { sound } = report(replayOutputs(positionals), []);
  process.exit(sound ? 0 : 1);
}

const runs = plan().filter(
  (run) => options.only.length === 0 || options.only.some((part) => run.name.includes(part)),
);
if (runs.length === 0) {
  console.error(`bench: nothing to run in ${buildDir} (build the \`benchmarks\` target first)`);
  process.exit(1);
}
const startedAt = new Date();
console.log(
  `bench: ${runs.length} runs, ${cpus().length} processors, load average ${load()} at the start`,
);
const results = [];
let log = '';
for (const [index, run] of runs.entries()) {
  console.log('');
  console.log(`=== [${index + 1}/${runs.length}] ${run.name}`);
  const result = await execute(run);
  results.push(result);
  const ended = (text) => (text === '' || text.endsWith('\n') ? text : `${text}\n`);
  log += `${RUN_MARK}${run.name}\n${ended(result.out)}`;
  if (result.err !== '') log += `${ERROR_MARK}${run.name}\n${ended(result.err)}`;
  console.log(
    `=== ${run.name}: ${result.status === 0 ? 'done' : 'FAILED'} in ${duration(result.seconds * 1000)}`,
  );
}
writeFileSync(outputFile, log);
const failed = results.filter((result) => result.status !== 0);
const { figures, sound } = report(
  results.map((result) => ({ source: result.name, text: result.out })),
  failed,
  startLoad,
  options.only.length > 0,
);
console.log(`load average at the end: ${load()}`);
if (options.only.length === 0) {
  const saved = {
    saved_at: startedAt.toISOString(),
    processors: cpus().length,
    load_average: { start: startLoad, end: loadavg() },
    runs: results.map(({ name, status, seconds }) => ({ name, status, seconds })),
    figures: figures.map(({ name, value, unit, goal, source }) => ({
      name,
      value,
      unit,
      goal,
      source,
    })),
  };
  writeFileSync(lastRunFile, `${JSON.stringify(saved, null, 2)}\n`);
  console.log(`figures saved to ${lastRunFile}; the whole output to ${outputFile}`);
} else {
  console.log('a partial run (--only): its figures are not saved');
}
process.exit(sound ? 0 : 1);
