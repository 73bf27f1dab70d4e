// Guests flooding the real program while the till works: phones on 16 addresses (loopback
// addresses standing in for the café's Wi-Fi) post orders that the catalogue refuses, over 64
// keep-alive connections, while a cashier adds lines through the command endpoint; and a kiosk's
// key posting good baskets over 8 connections. The till answers every line meanwhile, a refused
// order leaves nothing behind, the guest limits as shipped answer 429 past them (and with them
// lifted for load runs every post gets the order's own refusal), and the kiosk makes no more
// orders than its key's limit lets through.
//
// Each flood lasts GUEST_FLOOD_SECONDS (2 by default; `make soak` runs them for a minute).

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, describe, test } from 'node:test';

import { ADMIN_PIN, CASHIER_PIN, command, commandOk, login, moduleOk } from './harness.mjs';
import { startServer } from './harness.mjs';

const FLOOD_MS = Number(process.env.GUEST_FLOOD_SECONDS ?? 2) * 1000;
const LIMITED = { error: 'çok fazla istek, biraz bekle' };
const NOT_FOUND = { error: 'ürün bulunamadı' };
// The kiosk key's limit: a burst of 10, then 10 a minute; a table token's: 8, then 2 a minute.
const KIOSK_BURST = 10;
const KIOSK_PER_SECOND = 10 / 60;
const TOKEN_BURST = 8;
const TOKEN_PER_SECOND = 2 / 60;

const servers = [];
after(async () => {
  for (const server of servers) await server.stop();
});

// POST from one local address over the agent's keep-alive connections.
function postFrom(server, agent, route, body) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const request = http.request(
      `${server.base}${route}`,
      {
        method: 'POST',
        agent,
        headers: { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) },
      },
      (response) => {
        let data = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => (data += chunk));
        response.on('end', () => {
          let parsed;
          try {
            parsed = JSON.parse(data);
          } catch {
            parsed = data;
          }
          resolve({ status: response.statusCode, body: parsed });
        });
      },
    );
    request.on('error', reject);
    request.end(text);
  });
}

// A fresh program with a category of plain products, the QR menu and ordering, the kiosk with
// its key, and a cashier's open order on the first table.
async function cafe(env = {}) {
  const server = await startServer({ env });
  servers.push(server);
  const { cookie } = await login(server, ADMIN_PIN);
  const call = (cmd, args) => commandOk(server, cmd, args, { cookie });
  const moduleAction = (action, payload) => moduleOk(server, cookie, action, payload);
  const category = await call('upsert_category', {
    id: null,
    name: 'Sel İçecek',
    color_hex: '#224466',
    printer_target: 'BAR',
    sort_order: 0,
  });
  const tea = await call('upsert_product', {
    id: null,
    category_id: category.id,
    name: 'Sel Çayı',
    price_kurus: 2500,
    vat_rate: 10,
    is_active: true,
  });
  const kioskKey = (await moduleAction('renew_key', { key: 'kiosk_key' })).kiosk_key;
  await moduleAction('save_settings', {
    business_name: 'Sel Kafe',
    qr_menu: true,
    qr_ordering: true,
    kiosk: true,
    kiosk_send: false,
  });
  const tokens = (await moduleAction('qr_tables')).map((row) => row.token);
  const cashier = (await login(server, CASHIER_PIN)).cookie;
  const floor = await call('get_zones_with_tables', {});
  const tableId = floor.flatMap((zone) => zone.tables).at(-1).id;
  const order = await command(
    server,
    'open_or_get_order',
    { table_id: tableId },
    { cookie: cashier },
  );
  assert.equal(order.status, 200, order.text);
  return { server, call, moduleAction, tea: tea.id, kioskKey, tokens, cashier, order: order.body };
}

// The cashier adds a line after another until `until` resolves; answers every status.
async function tillWhile(place, until) {
  const statuses = [];
  let done = false;
  until.then(() => (done = true));
  while (!done) {
    const answer = await command(
      place.server,
      'add_order_item',
      { order_id: place.order.order.id, product_id: place.tea, quantity: 1 },
      { cookie: place.cashier },
    );
    statuses.push(answer.status);
  }
  return statuses;
}

// 64 connections from 16 addresses post orders of 29 good lines and an unknown product for the
// flood's length; answers every answer and the cashier's statuses meanwhile.
async function refusedOrderFlood(place) {
  const items = Array.from({ length: 29 }, (_, i) => ({
    product_id: place.tea,
    quantity: 1 + (i % 3),
  }));
  items.push({ product_id: 987654321, quantity: 1 });
  const order = { kind: 'ORDER', items };
  const answers = [];
  const end = Date.now() + FLOOD_MS;
  const agents = Array.from(
    { length: 16 },
    (_, i) => new http.Agent({ keepAlive: true, maxSockets: 4, localAddress: `127.0.0.${2 + i}` }),
  );
  const phones = Array.from({ length: 64 }, async (_, i) => {
    const route = `/api/qr/${place.tokens[i % place.tokens.length]}`;
    while (Date.now() < end)
      answers.push(await postFrom(place.server, agents[i % 16], route, order));
  });
  const flood = Promise.all(phones);
  const till = await tillWhile(place, flood);
  await flood;
  for (const agent of agents) agent.destroy();
  return { answers, till };
}

async function nothingLeftBehind(place) {
  assert.deepEqual(await place.moduleAction('qr_requests'), []);
  const open = await place.call('get_open_takeaway_orders', {});
  assert.equal(open.filter((details) => details.order.customer_label === 'QR deneme').length, 0);
}

describe('a flood of refused guest orders', () => {
  test('with the limits as shipped: the till answers, the phones get 429 past them', async () => {
    const place = await cafe();
    const { answers, till } = await refusedOrderFlood(place);
    assert.ok(till.length > 0);
    assert.deepEqual([...new Set(till)], [200], 'every line of the cashier was added');
    const refused = answers.filter((a) => a.status === 400);
    const limited = answers.filter((a) => a.status === 429);
    assert.equal(
      refused.length + limited.length,
      answers.length,
      JSON.stringify(answers.find((a) => a.status !== 400 && a.status !== 429)),
    );
    for (const answer of refused) assert.deepEqual(answer.body, NOT_FOUND);
    for (const answer of limited) assert.deepEqual(answer.body, LIMITED);
    assert.ok(limited.length > 0, 'the limits answered 429');
    // Each table's token lets its burst through and then its rate, no more.
    const tokens = Math.min(64, place.tokens.length);
    const seconds = FLOOD_MS / 1000 + 1;
    const most = tokens * (TOKEN_BURST + Math.ceil(seconds * TOKEN_PER_SECOND) + 1);
    assert.ok(refused.length >= tokens && refused.length <= most, `${refused.length} refused`);
    await nothingLeftBehind(place);
    const details = await command(
      place.server,
      'get_order',
      { order_id: place.order.order.id },
      { cookie: place.cashier },
    );
    const lines = details.body.items.filter((line) => line.product_id === place.tea);
    assert.equal(
      lines.reduce((sum, line) => sum + line.quantity, 0),
      till.length,
    );
  });

  test('with the limits lifted for a load run: every post gets the order refusal, the till answers', async () => {
    const place = await cafe({ ZELVORIN_LOAD_RUN_GUEST_LIMITS: 'off' });
    const { answers, till } = await refusedOrderFlood(place);
    assert.deepEqual([...new Set(till)], [200]);
    assert.ok(answers.length > 64);
    for (const answer of answers) {
      assert.equal(answer.status, 400);
      assert.deepEqual(answer.body, NOT_FOUND);
    }
    await nothingLeftBehind(place);
  });
});

describe('a flood of kiosk baskets', () => {
  test('makes no more orders than the key lets through, and each one whole', async () => {
    const place = await cafe();
    const basket = { items: [{ product_id: place.tea, quantity: 2 }] };
    const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
    const answers = [];
    const started = Date.now();
    const end = started + FLOOD_MS;
    await Promise.all(
      Array.from({ length: 8 }, async () => {
        while (Date.now() < end) {
          answers.push(await postFrom(place.server, agent, `/api/kiosk/${place.kioskKey}`, basket));
        }
      }),
    );
    const seconds = (Date.now() - started) / 1000;
    agent.destroy();
    const made = answers.filter((a) => a.status === 200);
    const limited = answers.filter((a) => a.status === 429);
    assert.equal(made.length + limited.length, answers.length);
    for (const answer of limited) assert.deepEqual(answer.body, LIMITED);
    assert.ok(made.length >= KIOSK_BURST, `${made.length} made`);
    assert.ok(
      made.length <= KIOSK_BURST + Math.ceil(seconds * KIOSK_PER_SECOND) + 1,
      `${made.length} orders in ${seconds} s`,
    );
    const open = await place.call('get_open_takeaway_orders', {});
    const kiosk = open.filter((details) => details.order.customer_label.startsWith('Kiosk #'));
    assert.equal(kiosk.length, made.length);
    assert.deepEqual(
      kiosk.map((details) => details.order.total_kurus).filter((total) => total !== 5000),
      [],
      'every order holds its basket',
    );
  });
});
