// Clients of the kind that once held every file of the program: connections that send a
// request's header a byte at a time and never finish it. The crowd runs in a thread of its own,
// so that its churn does not delay the measured requests of the test's main thread. The crowd
// gathers over `rampMs`; when the server closes one of its connections, another takes its place
// after `reopenMs`, so that `count` are kept open from the clients' side for as long as it runs. Also: timed probes of the
// routes a tablet needs, on fresh connections.

import http from 'node:http';
import net from 'node:net';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

if (!isMainThread && workerData?.slowCrowd) runCrowd(workerData);

function runCrowd({ port, count, from, byteEveryMs, reopenMs, rampMs }) {
  const sockets = new Set();
  const stats = { opened: 0, closedByServer: 0, answered: 0, largestOpen: 0 };
  let running = true;
  const open = () => {
    if (!running) return;
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: from });
    stats.opened += 1;
    sockets.add(socket);
    stats.largestOpen = Math.max(stats.largestOpen, sockets.size);
    socket.on('connect', () => socket.write('GET /api/health HTTP/1.1\r\nX-Slow: '));
    socket.on('data', () => {
      stats.answered += 1;
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      sockets.delete(socket);
      if (!running) return;
      stats.closedByServer += 1;
      setTimeout(open, reopenMs);
    });
  };
  // The crowd gathers over rampMs, as a phone's script would open its connections; all at once,
  // they would only overflow the system's queue of new connections, which no server decides.
  for (let i = 0; i < count; i += 1) setTimeout(open, (rampMs * i) / count);
  // One more byte of the endless header on every connection, again and again.
  const drip = setInterval(() => {
    for (const socket of sockets) if (socket.readyState === 'open') socket.write('a');
  }, byteEveryMs);
  parentPort.on('message', (message) => {
    if (message === 'stats') parentPort.postMessage({ ...stats, open: sockets.size });
    if (message === 'stop') {
      running = false;
      clearInterval(drip);
      for (const socket of sockets) socket.destroy();
      parentPort.postMessage({ ...stats, open: 0, stopped: true });
      parentPort.close();
    }
  });
}

/**
 * Starts the crowd against the server's port. `stats()` answers what its connections met so far:
 * opened, closedByServer, answered (bytes the server sent them: a header never finished is never
 * answered), largestOpen and open; `stop()` closes them all and answers the last figures.
 */
export function startSlowCrowd({
  port,
  count,
  from = '127.0.0.1',
  byteEveryMs = 1000,
  reopenMs = 100,
  rampMs = 1000,
}) {
  const worker = new Worker(new URL(import.meta.url), {
    workerData: { slowCrowd: true, port, count, from, byteEveryMs, reopenMs, rampMs },
  });
  const ask = (message) =>
    new Promise((resolve) => {
      worker.once('message', resolve);
      worker.postMessage(message);
    });
  return {
    stats: () => ask('stats'),
    async stop() {
      const last = await ask('stop');
      await worker.terminate();
      return last;
    },
  };
}

// One request on a connection of its own; answers { status, ms } or { error, ms }.
function timedRequest(port, { method = 'GET', path, headers = {}, body }, limitMs) {
  const started = performance.now();
  return new Promise((resolve) => {
    const request = http.request(
      { host: '127.0.0.1', port, method, path, headers, agent: false, timeout: limitMs },
      (response) => {
        response.resume();
        response.on('end', () =>
          resolve({ status: response.statusCode, ms: performance.now() - started }),
        );
      },
    );
    request.on('timeout', () => request.destroy(new Error(`no answer within ${limitMs} ms`)));
    request.on('error', (error) =>
      resolve({ error: error.message, ms: performance.now() - started }),
    );
    request.end(body);
  });
}

/**
 * Asks for health and runs a staff command under the cookie, each on a fresh connection, every
 * `everyMs` until `stop()`; each must answer 200 within `withinMs`. `stop()` answers the probes
 * made, the slowest time, and every one that failed that rule.
 */
export function probeTablet({ port, cookie, everyMs = 100, withinMs = 1000 }) {
  const results = [];
  let running = true;
  const command = JSON.stringify({ cmd: 'get_menu', args: {} });
  const began = performance.now();
  const loop = (async () => {
    while (running) {
      const round = await Promise.all([
        timedRequest(port, { path: '/api/health' }, 5 * withinMs),
        timedRequest(
          port,
          {
            method: 'POST',
            path: '/api/command',
            headers: { 'content-type': 'application/json', cookie },
            body: command,
          },
          5 * withinMs,
        ),
      ]);
      const at = Math.round(performance.now() - began);
      results.push(
        ...round.map((result, index) => ({ ...result, at, what: ['health', 'command'][index] })),
      );
      await new Promise((resolve) => setTimeout(resolve, everyMs));
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      const failed = results.filter(
        (result) => result.error !== undefined || result.status !== 200 || result.ms > withinMs,
      );
      return {
        probes: results.length,
        slowestMs: Math.max(0, ...results.map((result) => result.ms)),
        failed,
      };
    },
  };
}

// The number of files the process holds open now.
export async function openFiles(pid) {
  const { readdir } = await import('node:fs/promises');
  return (await readdir(`/proc/${pid}/fd`)).length;
}
