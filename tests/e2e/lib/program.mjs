// Starts the real program headless on a free port with an empty data folder, and finds out from
// its standard output where the LAN server listens. The program is ours for the length of one
// run: it is stopped by its process id, first asked (SIGTERM), then made to (SIGKILL).

import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { onCleanup, onExitSync, removeAtExit } from './cleanup.mjs';

// The PINs the tests log in with. They are the seeded defaults; passing them explicitly keeps a
// developer's own ZELVORIN_*_PIN settings from changing what the tests expect.
export const ADMIN_PIN = '6071';
export const CASHIER_PIN = '8096';
export const WAITER_PIN = '9052';

const URL_IN_OUTPUT = /https?:\/\/127\.0\.0\.1:(\d+)/;
const LOG_LIMIT = 256 * 1024;

/** Reads whether a CMake build folder embeds the web application (ZELVORIN_WEB). */
export function buildEmbedsWeb(buildDir) {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache)) return true;
  const match = /^ZELVORIN_WEB:BOOL=(\w+)$/m.exec(readFileSync(cache, 'utf8'));
  return !match || !/^(OFF|0|FALSE|NO)$/i.test(match[1]);
}

/**
 * Starts `<binary> --headless` and waits (at most `startMs`) until it prints its local address and
 * answers GET /api/health. `env` adds variables of its own (ZELVORIN_LAN_HOSTS for a run that
 * reaches the program by a name). `prepare`, when given, is awaited with the data folder (its XDG
 * data home) before the program starts, to put files there. Returns { url, port, dataDir, stop(),
 * log() }.
 */
export async function startProgram({
  binary,
  dist,
  logFile,
  startMs = 30_000,
  env: extra = {},
  prepare,
}) {
  if (!existsSync(binary)) throw new Error(`program not found: ${binary}`);
  const root = mkdtempSync(join(tmpdir(), 'zelvorin-e2e-'));
  const forgetRoot = removeAtExit(root);
  const dataDir = join(root, 'data');
  if (prepare) await prepare(dataDir);

  const env = { ...process.env };
  for (const key of [
    'ZELVORIN_LAN',
    'ZELVORIN_DIST',
    'ZELVORIN_TRUST_PROXY',
    'ZELVORIN_LAN_HOSTS',
    'DISPLAY',
    'WAYLAND_DISPLAY',
  ]) {
    delete env[key];
  }
  Object.assign(env, {
    ZELVORIN_LAN_PORT: '0',
    XDG_DATA_HOME: dataDir,
    ZELVORIN_ADMIN_PIN: ADMIN_PIN,
    ZELVORIN_CASHIER_PIN: CASHIER_PIN,
    ZELVORIN_WAITER_PIN: WAITER_PIN,
  });
  if (dist) env.ZELVORIN_DIST = dist;
  Object.assign(env, extra);

  // The working folder is the empty temporary one, so that no stray "dist" folder beside the
  // caller's current directory is served in place of the build under test.
  const child = spawn(binary, ['--headless'], {
    cwd: root,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (chunk) => {
    output += chunk.toString('utf8');
    if (output.length > LOG_LIMIT) output = output.slice(-LOG_LIMIT);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((resolve) =>
    child.once('exit', (code, signal) => resolve({ code, signal })),
  );
  let exitInfo = null;
  exited.then((info) => {
    exitInfo = info;
  });

  const forgetKill = onExitSync(() => {
    if (exitInfo === null) child.kill('SIGKILL');
  });
  const stop = onCleanup('stop the program', async () => {
    if (exitInfo === null) {
      child.kill('SIGTERM');
      const ended = await Promise.race([exited, delay(5_000).then(() => null)]);
      if (ended === null && exitInfo === null) {
        child.kill('SIGKILL');
        await Promise.race([exited, delay(5_000)]);
      }
    }
    forgetKill();
    if (logFile) writeFileSync(logFile, output);
    forgetRoot();
  });

  const fail = async (why) => {
    await stop();
    const tail = output.trim().split('\n').slice(-20).join('\n');
    throw new Error(`${why}\n--- program output ---\n${tail || '(nothing)'}`);
  };

  const deadline = Date.now() + startMs;
  let port = null;
  while (port === null) {
    const match = URL_IN_OUTPUT.exec(output);
    if (match) port = Number(match[1]);
    else if (exitInfo !== null) {
      return fail(
        `the program ended before it printed its address (exit ${exitInfo.code ?? exitInfo.signal})`,
      );
    } else if (Date.now() > deadline) {
      return fail(
        `the program printed no http://127.0.0.1:<port> address within ${startMs / 1000} s`,
      );
    } else await delay(50);
  }
  const url = `http://127.0.0.1:${port}`;
  while (!(await healthAnswers(url))) {
    if (exitInfo !== null)
      return fail(`the program ended (exit ${exitInfo.code ?? exitInfo.signal})`);
    if (Date.now() > deadline)
      return fail(`GET ${url}/api/health did not answer within ${startMs / 1000} s`);
    await delay(100);
  }
  return { url, port, dataDir, stop, log: () => output };
}

async function healthAnswers(url) {
  try {
    const answer = await fetch(`${url}/api/health`, { signal: AbortSignal.timeout(2_000) });
    await answer.arrayBuffer();
    return answer.ok;
  } catch {
    return false;
  }
}

export function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
