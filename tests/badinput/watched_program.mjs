// What the two bad-input runs (the command endpoint's and the public routes') share around their
// loops: the program started on a fresh data folder with a look into its file from outside,
// proof that the look sees a write, GET /api/health asked between the calls, the check that a
// call left the file as it was, the file's integrity at the end, the options of the command line
// and the counts printed after the run.

import { existsSync } from 'node:fs';
import path from 'node:path';

import { startServer } from '../lan_http/harness.mjs';
import { HEALTH_BODY, excerpt, programPid, send } from './answers.mjs';
import { FileReader, countChanges, sqliteAvailable } from './file_reader.mjs';

/**
 * Starts the program, with `env` added to its environment; answers { server, pid, reader } with
 * `reader` looking into its file.
 */
export async function startWatchedProgram({ env = {} } = {}) {
  if (!sqliteAvailable()) {
    throw new Error('the sqlite3 program is needed to read the file (Debian package "sqlite3")');
  }
  const server = await startServer({ env });
  const pid = programPid(server.root);
  const file = path.join(server.root, 'data', 'com.zelvorin.app', 'zelvorin.db');
  if (!existsSync(file)) throw new Error(`the program's file is not at ${file}`);
  return { server, pid, reader: new FileReader(file) };
}

/**
 * The look into the file must see a write when there is one, or the checks of a run prove
 * nothing: `write()` makes one that adds a row to `table` and answers its answer. Answers the look
 * after it.
 */
export async function proveTheReaderSeesWrites(reader, table, write) {
  const look = await reader.look();
  const control = await write();
  const seen = await reader.look();
  if (
    control.status !== 200 ||
    seen.version === look.version ||
    seen.rows[table] !== look.rows[table] + 1
  ) {
    throw new Error(
      `the file reader does not see the program's writes (${control.status} ${excerpt(control.body)})`,
    );
  }
  return seen;
}

/** What a call that must not write did to the file between two looks, or null when nothing. */
export function fileChange(before, after, what) {
  const changes = countChanges(before.rows, after.rows);
  if (changes.length > 0) return `${what} changed row counts: ${changes.join(', ')}`;
  if (after.version !== before.version) return `${what} committed a change to the file`;
  return null;
}

/**
 * GET /api/health from its own address; a wrong answer or none goes to `fail(index, null,
 * problem)`. `checks()` counts the asks.
 */
export function healthChecker(port, localAddress, fail) {
  let checks = 0;
  return {
    checks: () => checks,
    async check(index) {
      checks += 1;
      try {
        const answer = await send(port, {
          method: 'GET',
          route: '/api/health',
          contentType: null,
          localAddress,
        });
        if (answer.status !== 200 || answer.body.toString('utf8') !== HEALTH_BODY)
          fail(index, null, `health answered ${answer.status} ${excerpt(answer.body)}`);
      } catch (error) {
        fail(index, null, `health gave no answer: ${error.message}`);
      }
    },
  };
}

/** The file is sound after the run: PRAGMA integrity_check answers ok. */
export async function checkIntegrity(reader, index, fail) {
  const integrity = await reader.ask('PRAGMA integrity_check;');
  if (integrity.join() !== 'ok') fail(index, null, `integrity check: ${integrity.join(' ')}`);
}

/** The problems of a 200 answer that must be JSON. */
export function judgeJsonAnswer(type, text) {
  const problems = [];
  if (type !== 'application/json') problems.push(`200 with content type "${type}"`);
  try {
    JSON.parse(text);
  } catch {
    problems.push('200 whose body is not JSON');
  }
  return problems;
}

/**
 * --count N, --seed N and --verbose, and the run's own flags: `extra` maps a flag to a function
 * that reads its value into the options (given the options and the next argument).
 */
export function readRunOptions(argv, defaults = {}, extra = {}) {
  const options = {
    count: 10_000,
    seed: (Date.now() ^ (process.pid << 8)) >>> 0,
    verbose: false,
    ...defaults,
  };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '--count') options.count = Number(argv[++i]);
    else if (flag === '--seed') options.seed = Number(argv[++i]) >>> 0;
    else if (flag === '--verbose') options.verbose = true;
    else if (extra[flag]) extra[flag](options, argv[++i]);
    else throw new Error(`unknown option ${flag}`);
  }
  if (!Number.isInteger(options.count) || options.count < 1)
    throw new Error('--count needs a positive whole number');
  return options;
}

/** Adds one to the count of `key`. */
export function tally(map, key) {
  map.set(key, (map.get(key) ?? 0) + 1);
}

/** The counts of a map, most first. */
export const mostFirst = (map) => [...map].sort((a, b) => b[1] - a[1]);

/** The counts of a map as "key: n, key: n", most first. */
export const countsText = (map) =>
  mostFirst(map)
    .map(([key, n]) => `${key}: ${n}`)
    .join(', ');
