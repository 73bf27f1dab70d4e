// PIN guessing spread over many addresses, against the real program: 10 PINs from each of 1,000
// loopback addresses (127.x.y.z, each its own client without any proxy) cover 0000-9999 and find
// no PIN, while a tablet that logged in before the flood logs in during it and after it. The
// first guesses go one at a time so that the budget's edge is exact: the staff's own PINs are
// guessed right after the thirtieth wrong one.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';

import { ADMIN_PIN, CASHIER_PIN, TOO_MANY_PINS, WAITER_PIN, startServer } from './harness.mjs';

const WRONG_PIN = 'PIN hatalı';
const BUDGET = 30;
const ADDRESSES = 1000;
const PINS_PER_ADDRESS = 10;
// Guesses sent one after another before the rest go out side by side.
const ONE_BY_ONE = 40;
const SIDE_BY_SIDE = 32;
const TABLET = '127.66.0.1';
const CLOSING_LOGGED = /LAN PIN koruması: .*yeni cihazlardan giriş 300 saniye kapalı/;

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
});

const guesser = (index) => `127.77.${Math.floor(index / 250)}.${(index % 250) + 1}`;

// One POST /api/command from a source address of the caller's choice, over its own agent.
function postFrom(localAddress, agent, cmd, args, cookie) {
  const body = Buffer.from(JSON.stringify({ cmd, args }));
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1',
      port: server.port,
      method: 'POST',
      path: '/api/command',
      localAddress,
      agent,
      headers: {
        'content-type': 'application/json',
        'content-length': body.length,
        ...(cookie ? { cookie } : {}),
      },
    });
    request.on('response', (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed;
        try {
          parsed = JSON.parse(text);
        } catch {
          parsed = undefined;
        }
        resolve({
          status: response.statusCode,
          body: parsed,
          text,
          headers: response.headers,
        });
      });
      response.on('error', reject);
    });
    request.on('error', reject);
    request.end(body);
  });
}

// Every PIN once, ascending, with the three staff PINs moved to just past the budget.
function guessOrder() {
  const staff = [ADMIN_PIN, CASHIER_PIN, WAITER_PIN];
  const rest = [];
  for (let n = 0; n < 10_000; n++) {
    const pin = String(n).padStart(4, '0');
    if (!staff.includes(pin)) rest.push(pin);
  }
  return [...rest.slice(0, BUDGET), ...staff, ...rest.slice(BUDGET)];
}

test('10,000 guesses from 1,000 addresses find no PIN; a known tablet keeps logging in', async () => {
  const tabletAgent = new http.Agent({ keepAlive: true });
  const tabletLogin = () => postFrom(TABLET, tabletAgent, 'verify_pin', { pin_code: CASHIER_PIN });
  const first = await tabletLogin();
  assert.equal(first.status, 200, first.text);
  const cookie = first.headers['set-cookie'][0].split(';')[0];

  const pins = guessOrder();
  assert.equal(pins.length, ADDRESSES * PINS_PER_ADDRESS);
  const answers = [];
  const guessFrom = async (index, agent, offset) => {
    const pin = pins[index * PINS_PER_ADDRESS + offset];
    const answer = await postFrom(guesser(index), agent, 'verify_pin', {
      pin_code: pin,
    });
    answers.push({ pin, ...answer });
  };

  // The first addresses one guess at a time.
  const agents = new Map();
  const agentOf = (index) => {
    if (!agents.has(index)) agents.set(index, new http.Agent({ keepAlive: true }));
    return agents.get(index);
  };
  for (let n = 0; n < ONE_BY_ONE; n++) {
    const index = Math.floor(n / PINS_PER_ADDRESS);
    await guessFrom(index, agentOf(index), n % PINS_PER_ADDRESS);
  }
  const edge = answers.map((answer) => answer.status);
  assert.deepEqual(
    edge,
    [...Array(BUDGET).fill(400), ...Array(ONE_BY_ONE - BUDGET).fill(429)],
    'thirty wrong PINs, then every login from a new address is refused',
  );
  for (const agent of agents.values()) agent.destroy();

  // The rest side by side, while the tablet logs in again and again.
  let next = ONE_BY_ONE / PINS_PER_ADDRESS;
  let flooding = true;
  const tabletDuring = [];
  const tablet = (async () => {
    while (flooding) {
      tabletDuring.push((await tabletLogin()).status);
    }
  })();
  const worker = async () => {
    while (next < ADDRESSES) {
      const index = next++;
      const agent = new http.Agent({ keepAlive: true });
      for (let offset = 0; offset < PINS_PER_ADDRESS; offset++)
        await guessFrom(index, agent, offset);
      agent.destroy();
    }
  };
  await Promise.all(Array.from({ length: SIDE_BY_SIDE }, worker));
  flooding = false;
  await tablet;

  assert.equal(answers.length, ADDRESSES * PINS_PER_ADDRESS);
  const found = answers.filter((answer) => answer.status === 200 || answer.headers['set-cookie']);
  assert.deepEqual(
    found.map((answer) => answer.pin),
    [],
    'no guess logged in',
  );
  const byOutcome = new Map();
  for (const answer of answers) {
    const key = `${answer.status} ${answer.body?.error}`;
    byOutcome.set(key, (byOutcome.get(key) ?? 0) + 1);
  }
  assert.deepEqual(Object.fromEntries(byOutcome), {
    [`400 ${WRONG_PIN}`]: BUDGET,
    [`429 ${TOO_MANY_PINS}`]: ADDRESSES * PINS_PER_ADDRESS - BUDGET,
  });

  assert.ok(tabletDuring.length > 0, 'the tablet tried during the flood');
  assert.deepEqual([...new Set(tabletDuring)], [200], 'the tablet logged in throughout');
  const afterwards = await tabletLogin();
  assert.equal(afterwards.status, 200, afterwards.text);
  // A new address with a right PIN is still refused, and the staff pages are told.
  const fresh = new http.Agent({ keepAlive: false });
  const refused = await postFrom('127.88.0.1', fresh, 'verify_pin', {
    pin_code: ADMIN_PIN,
  });
  assert.deepEqual([refused.status, refused.body], [429, { error: TOO_MANY_PINS }]);
  const cash = await postFrom(TABLET, tabletAgent, 'get_cash_status', {}, cookie);
  assert.equal(cash.status, 200, cash.text);
  assert.equal(cash.body.new_device_login_closed, true);
  tabletAgent.destroy();

  const closings = server
    .log()
    .split('\n')
    .filter((line) => CLOSING_LOGGED.test(line));
  assert.equal(closings.length, 1, server.log());
});
