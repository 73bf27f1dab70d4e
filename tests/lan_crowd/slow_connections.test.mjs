// Slow and idle connections against the real program. Under a file limit of 1,024, 1,100
// connections that send their header a byte at a time (reopened as soon as the server closes
// them) leave /api/health and a staff command answered within 1 s throughout, the program never
// comes near its file limit, and its files are back where they were once the crowd is gone. With
// the shipped limits, a header that never finishes is closed after 10 s, and one address other
// than the machine's own holds at most 32 connections. (`make soak` runs the idle and body times
// and a larger crowd for longer: tests/soak/slow_clients.mjs.)

import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import { ADMIN_PIN, login, startServer } from '../lan_http/harness.mjs';
import { openFiles, probeTablet, startSlowCrowd } from '../lan_http/slow_crowd.mjs';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const FILE_LIMIT = 1024;
const HOLD_MS = 15_000;

describe('under a file limit of 1,024', () => {
  let server;
  before(async () => {
    server = await startServer({ prefix: ['prlimit', `--nofile=${FILE_LIMIT}:${FILE_LIMIT}`] });
  });
  after(() => server?.stop());

  test('1,100 slow connections leave health and a staff command answered within 1 s', async () => {
    const { cookie } = await login(server, ADMIN_PIN);
    const before = await openFiles(server.pid);
    const crowd = startSlowCrowd({ port: server.port, count: 1100 });
    const probe = probeTablet({ port: server.port, cookie });
    let mostFiles = 0;
    // Longer than the header time: every slow connection is closed at least once, by the cap or
    // by its deadline, and reopened.
    const until = Date.now() + HOLD_MS;
    while (Date.now() < until) {
      mostFiles = Math.max(mostFiles, await openFiles(server.pid));
      await delay(200);
    }
    const crowdSaw = await crowd.stop();
    const probed = await probe.stop();

    assert.deepEqual(probed.failed, [], `slowest ${probed.slowestMs.toFixed(0)} ms`);
    assert.ok(probed.probes >= 50, `only ${probed.probes} probes`);
    // More were open at once than the program takes (its cap is the limit less a reserve of
    // 128), and each of the 1,100 was closed at least once, by the cap or by its deadline.
    assert.ok(crowdSaw.largestOpen > FILE_LIMIT - 128, `at most ${crowdSaw.largestOpen} open`);
    assert.ok(crowdSaw.closedByServer >= 1100, `closed: ${crowdSaw.closedByServer}`);
    assert.equal(crowdSaw.answered, 0, 'a header that never ends was answered');
    // The cap keeps the reserve: the program never ran short of files of its own.
    assert.ok(mostFiles < FILE_LIMIT - 32, `${mostFiles} files open at most`);

    const settle = Date.now() + 15_000;
    let now = await openFiles(server.pid);
    while (now > before + 4 && Date.now() < settle) {
      await delay(100);
      now = await openFiles(server.pid);
    }
    assert.ok(now <= before + 4, `${now} files open after the crowd left, ${before} before`);
  });
});

// Opens a connection from the address; answers a promise of the time it was closed by the
// server (ms since it opened) and whether anything came back before.
function watchedConnection(port, from, onConnect) {
  return new Promise((resolve) => {
    const socket = net.connect({ port, host: '127.0.0.1', localAddress: from });
    const opened = performance.now();
    let answered = false;
    socket.on('connect', () => onConnect(socket));
    socket.on('data', () => {
      answered = true;
    });
    socket.on('error', () => {});
    socket.on('close', () => resolve({ ms: performance.now() - opened, answered, socket }));
  });
}

describe('with the shipped limits', () => {
  let server;
  before(async () => {
    server = await startServer();
  });
  after(() => server?.stop());

  test('a header sent a byte a second is closed after 10 s, unanswered', async () => {
    let drip;
    const closed = await watchedConnection(server.port, '127.0.0.3', (socket) => {
      socket.write('GET /api/health HTTP/1.1\r\nX-Slow: ');
      drip = setInterval(() => socket.write('a'), 1000);
    });
    clearInterval(drip);
    assert.ok(closed.ms >= 9_900, `closed after ${closed.ms.toFixed(0)} ms`);
    assert.equal(closed.answered, false);
  });

  test('one address holds 32 connections, the machine itself more', async () => {
    const request = 'GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n';
    const open = (from) => {
      let answered = false;
      const socket = net.connect({ port: server.port, host: '127.0.0.1', localAddress: from });
      socket.on('connect', () => socket.write(request));
      socket.on('error', () => {});
      const settled = new Promise((resolve) => {
        socket.on('data', () => {
          answered = true;
          resolve();
        });
        socket.on('close', resolve);
      });
      return { socket, settled, answered: () => answered };
    };
    for (const [from, count, expected] of [
      ['127.0.0.2', 40, 32],
      ['127.0.0.1', 40, 40],
    ]) {
      const connections = [];
      // One after another, each answered (or closed) before the next opens, so the first 32 are
      // the ones kept.
      for (let i = 0; i < count; i += 1) {
        const connection = open(from);
        await connection.settled;
        connections.push(connection);
      }
      const answered = connections.filter((connection) => connection.answered()).length;
      assert.equal(answered, expected, from);
      for (const connection of connections.slice(0, expected)) {
        assert.equal(connection.socket.destroyed, false, `${from}: an answered one was closed`);
      }
      for (const connection of connections) connection.socket.destroy();
      await delay(200);
    }
  });
});
