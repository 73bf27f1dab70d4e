// Starts the real program headless on a port of the system's choosing, with a data folder and a
// web folder of its own, and offers the calls the tests make against it. Nothing here knows the
// program's insides: it speaks HTTP to it like a tablet on the café's network would.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');

// The program under test: ZELVORIN_BIN when set (ctest passes the built target), else the C++
// build folder of the repository.
export const programPath = process.env.ZELVORIN_BIN || path.join(repo, 'build-cpp', 'zelvorin');

export const ADMIN_PIN = '6071';
export const CASHIER_PIN = '8096';
export const WAITER_PIN = '9052';

export const LOGIN_FIRST = 'önce PIN ile giriş yap';
export const TOO_MANY_PINS = 'çok fazla yanlış PIN, birkaç dakika bekle';
export const STAFF_MISMATCH = 'oturum personelle uyuşmuyor';
export const UNKNOWN_COMMAND = 'bilinmeyen komut';

// The web folder's index page, and a file beside the folder that no request may reach.
export const INDEX_HTML = '<!doctype html><title>zelvorin lan test</title>\n';
export const SECRET_TEXT = 'outside the web folder\n';

// How long start-up may take before the harness gives up (a bound on waiting, not a measure).
const START_LIMIT_MS = 30_000;

// `prefix` runs the program through another command (["prlimit", "--nofile=1024:1024"]), which
// must end by running it in its own process.
export async function startServer({ env = {}, prefix = [] } = {}) {
  const root = mkdtempSync(path.join(os.tmpdir(), 'zelvorin-lan-http-'));
  const dist = path.join(root, 'web', 'dist');
  mkdirSync(dist, { recursive: true });
  writeFileSync(path.join(dist, 'index.html'), INDEX_HTML);
  writeFileSync(path.join(root, 'web', 'secret.txt'), SECRET_TEXT);
  writeFileSync(path.join(root, 'secret.txt'), SECRET_TEXT);
  mkdirSync(path.join(root, 'data'));

  const childEnv = { ...process.env };
  for (const key of Object.keys(childEnv)) {
    if (key.startsWith('ZELVORIN_')) delete childEnv[key];
  }
  delete childEnv.DISPLAY;
  delete childEnv.WAYLAND_DISPLAY;
  Object.assign(childEnv, {
    XDG_DATA_HOME: path.join(root, 'data'),
    ZELVORIN_LAN_PORT: '0',
    ZELVORIN_DIST: dist,
    ...env,
  });

  const [file, ...args] = [...prefix, programPath, '--headless'];
  const child = spawn(file, args, {
    cwd: root,
    env: childEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });

  const listening = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(
        new Error(
          `no LAN address within ${START_LIMIT_MS} ms\nstdout: ${stdout}\nstderr: ${stderr}`,
        ),
      );
    }, START_LIMIT_MS);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const found = /http:\/\/127\.0\.0\.1:(\d+)/.exec(stdout);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(
        new Error(
          `program ended (${code ?? signal}) before listening\nstdout: ${stdout}\nstderr: ${stderr}`,
        ),
      );
    });
  });

  const exited = new Promise((resolve) => child.once('exit', resolve));
  // However the test process ends (a failed hook may end it before any stop), the program and its
  // folders go with it.
  const leftovers = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(root, { recursive: true, force: true });
  };
  process.once('exit', leftovers);
  let port;
  try {
    port = await listening;
  } catch (error) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await exited;
    rmSync(root, { recursive: true, force: true });
    throw error;
  }
  const base = `http://127.0.0.1:${port}`;

  return {
    base,
    port,
    root,
    // The program's process id, for readers of /proc.
    pid: child.pid,
    // What the program has written to its log (standard error) so far.
    log: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10_000);
      await exited;
      clearTimeout(timer);
      process.off('exit', leftovers);
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// POST /api/command with {cmd, args}; answers {status, body (parsed JSON when it is JSON), text,
// headers}.
export async function command(server, cmd, args, { cookie, headers = {}, signal } = {}) {
  const body = args === undefined ? { cmd } : { cmd, args };
  return post(server, '/api/command', JSON.stringify(body), {
    headers: { 'content-type': 'application/json', ...(cookie ? { cookie } : {}), ...headers },
    signal,
  });
}

// A command of the session of `cookie` that must succeed: answers its parsed body; any other
// status fails the test with `what` (the command's name unless given) and the answer's text.
export async function commandOk(server, cmd, args, { cookie, what = cmd } = {}) {
  const answer = await command(server, cmd, args, { cookie });
  assert.equal(answer.status, 200, `${what}: ${answer.text}`);
  return answer.body;
}

// A module action that must succeed, as the member of the session of `cookie` (no staff id or
// manager's PIN of its own): answers its parsed body.
export function moduleOk(server, cookie, action, payload = {}) {
  const args = { action, payload, staff_id: null, manager_pin: null };
  return commandOk(server, 'module', args, { cookie, what: action });
}

// `signal` may bound the wait for the answer.
export async function post(server, route, body, { headers = {}, signal } = {}) {
  const response = await fetch(server.base + route, { method: 'POST', body, headers, signal });
  return read(response);
}

export async function get(server, route, { headers = {}, signal } = {}) {
  const response = await fetch(server.base + route, { headers, signal });
  return read(response);
}

async function read(response) {
  const text = await response.text();
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    body = undefined;
  }
  return { status: response.status, body, text, headers: response.headers };
}

// A successful login: the answer and the Cookie header a browser would send back.
export async function login(server, pin, options = {}) {
  const answer = await command(server, 'verify_pin', { pin_code: pin }, options);
  if (answer.status !== 200) {
    throw new Error(`login with a good PIN failed: ${answer.status} ${answer.text}`);
  }
  const setCookie = answer.headers.get('set-cookie');
  return { answer, setCookie, cookie: setCookie.split(';')[0] };
}

// One request written byte for byte on a fresh socket, for targets that fetch would normalise
// ("/../", "%2e%2e") and for bodies that the server refuses before reading them. The parts are
// written in order; a part that is a function is called for the rest of the writing. Answers the
// status and the body of the response; a reset after the answer arrived is not a failure.
export function rawRequest(server, ...parts) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1');
    const chunks = [];
    const finish = () => {
      const raw = Buffer.concat(chunks).toString('latin1');
      const split = raw.indexOf('\r\n\r\n');
      const head = split < 0 ? raw : raw.slice(0, split);
      const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(head)?.[1]);
      resolve({ status, head, body: split < 0 ? '' : raw.slice(split + 4) });
    };
    socket.on('connect', async () => {
      for (const part of parts) {
        if (socket.destroyed) return;
        if (!socket.write(part))
          await new Promise((drained) => socket.once('drain', drained).once('close', drained));
      }
    });
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('error', (error) => (chunks.length > 0 ? finish() : reject(error)));
    socket.on('end', finish);
  });
}

export function rawGet(server, target) {
  return rawRequest(
    server,
    `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`,
  );
}
