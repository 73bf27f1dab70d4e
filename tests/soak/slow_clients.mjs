// Slow clients at length against the real program, with the shipped limits:
//   1. the deadlines as shipped: a keep-alive connection idle after its answer is closed after
//      75 s, a body that stops halfway after 30 s, a header that never ends after 10 s; none
//      sooner, and none is answered after its request stopped;
//   2. a crowd (17,000 by default: more than the program takes) of connections sending their headers a byte a second and
//      reopened whenever the server closes them, for --minutes, against the program started with
//      a soft file limit of 4,096 and a hard one of 16,384: the program raises its soft limit at
//      start, health and a staff command answer within 1 s throughout on fresh connections, and
//      once the crowd is gone the program's open files are back where they were. Its resident
//      memory before, at the peak and after is printed.
// Exit code 0 when every check held.
//
// Usage: node tests/soak/slow_clients.mjs [--minutes M] [--crowd N] [--binary PATH]

import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

function parseArgs(argv) {
  const options = {
    minutes: 2,
    crowd: 17_000,
    binary: process.env.ZELVORIN_BIN ?? 'build/zelvorin',
  };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '--minutes') options.minutes = Number(argv[++i]);
    else if (flag === '--crowd') options.crowd = Number(argv[++i]);
    else if (flag === '--binary') options.binary = argv[++i];
    else throw new Error(`unknown argument ${flag}`);
  }
  if (!(options.minutes > 0)) throw new Error('--minutes needs a positive number');
  if (!Number.isInteger(options.crowd) || options.crowd < 1)
    throw new Error('--crowd needs a count');
  return options;
}

const options = parseArgs(process.argv.slice(2));
process.env.ZELVORIN_BIN = path.resolve(options.binary);
const { ADMIN_PIN, login, startServer } = await import('../lan_http/harness.mjs');
const { openFiles, probeTablet, startSlowCrowd } = await import('../lan_http/slow_crowd.mjs');

const SOFT_LIMIT = 4096;
const HARD_LIMIT = 16_384;
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const check = (ok, text) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'}  ${text}`);
  if (!ok) failures.push(text);
};

function residentMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

function softFileLimit(pid) {
  const limits = readFileSync(`/proc/${pid}/limits`, 'utf8');
  return Number(/Max open files\s+(\d+)/.exec(limits)[1]);
}

// A connection from the address that sends `first`, then (when given) a byte every second of
// `drip`; answers when the server closed it: after how many ms since `first`, and what came back.
function heldConnection(port, from, first, { drip = false } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: from });
    let sentAt = 0;
    let received = '';
    let timer;
    socket.on('connect', () => {
      socket.write(first);
      sentAt = performance.now();
      if (drip) timer = setInterval(() => socket.write('a'), 1000);
    });
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      // The answer to the first request ends the part that counts: the idle time starts there.
      if (received.includes('\r\n\r\n')) sentAt = performance.now();
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      resolve({ ms: performance.now() - sentAt, received });
    });
  });
}

async function deadlines() {
  const server = await startServer();
  try {
    const health = 'GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
    const [idle, body, header] = await Promise.all([
      heldConnection(server.port, '127.0.0.5', health),
      heldConnection(
        server.port,
        '127.0.0.6',
        'POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n' +
          'Content-Length: 100\r\n\r\n{"cmd":',
      ),
      heldConnection(server.port, '127.0.0.7', 'GET /api/health HTTP/1.1\r\nX-Slow: ', {
        drip: true,
      }),
    ]);
    const within = (result, seconds) =>
      result.ms >= seconds * 1000 - 100 && result.ms < seconds * 1000 + 5000;
    check(
      within(idle, 75) && idle.received.startsWith('HTTP/1.1 200'),
      `an idle keep-alive connection closed ${(idle.ms / 1000).toFixed(1)} s after its answer`,
    );
    check(
      within(body, 30) && body.received === '',
      `half a body closed after ${(body.ms / 1000).toFixed(1)} s, unanswered`,
    );
    check(
      within(header, 10) && header.received === '',
      `a header sent a byte a second closed after ${(header.ms / 1000).toFixed(1)} s, unanswered`,
    );
  } finally {
    await server.stop();
  }
}

async function crowd() {
  const server = await startServer({
    prefix: ['prlimit', `--nofile=${SOFT_LIMIT}:${HARD_LIMIT}`],
  });
  try {
    check(
      softFileLimit(server.pid) === HARD_LIMIT,
      `the soft file limit raised at start: ${softFileLimit(server.pid)}`,
    );
    const { cookie } = await login(server, ADMIN_PIN);
    const filesBefore = await openFiles(server.pid);
    const memoryBefore = residentMb(server.pid);
    const slow = startSlowCrowd({ port: server.port, count: options.crowd, rampMs: 10_000 });
    const probe = probeTablet({ port: server.port, cookie, everyMs: 200 });
    let mostFiles = 0;
    let mostMemory = 0;
    const until = Date.now() + options.minutes * 60_000;
    while (Date.now() < until) {
      mostFiles = Math.max(mostFiles, await openFiles(server.pid));
      mostMemory = Math.max(mostMemory, residentMb(server.pid));
      await delay(1000);
    }
    const crowdSaw = await slow.stop();
    const probed = await probe.stop();
    check(
      probed.failed.length === 0,
      `${probed.probes} probes of health and a command, the slowest ${probed.slowestMs.toFixed(0)} ms` +
        (probed.failed.length > 0 ? `; failed: ${JSON.stringify(probed.failed.slice(0, 5))}` : ''),
    );
    check(
      crowdSaw.answered === 0 && crowdSaw.closedByServer >= options.crowd,
      `the crowd: ${crowdSaw.opened} opened, ${crowdSaw.closedByServer} closed by the server, ` +
        `at most ${crowdSaw.largestOpen} open, ${crowdSaw.answered} answered`,
    );
    check(mostFiles < HARD_LIMIT - 32, `${mostFiles} files open at most`);
    const settle = Date.now() + 30_000;
    let filesAfter = await openFiles(server.pid);
    while (filesAfter > filesBefore + 4 && Date.now() < settle) {
      await delay(200);
      filesAfter = await openFiles(server.pid);
    }
    check(filesAfter <= filesBefore + 4, `${filesAfter} files open after, ${filesBefore} before`);
    console.log(
      `      resident memory: ${memoryBefore.toFixed(0)} MB before, ${mostMemory.toFixed(0)} MB ` +
        `at most, ${residentMb(server.pid).toFixed(0)} MB after`,
    );
  } finally {
    await server.stop();
  }
}

console.log('slow clients: the shipped deadlines');
await deadlines();
console.log(`slow clients: a crowd of ${options.crowd} for ${options.minutes} min`);
await crowd();
console.log(
  failures.length === 0
    ? 'slow clients: every check held'
    : `slow clients: ${failures.length} failed`,
);
process.exit(failures.length === 0 ? 0 : 1);
