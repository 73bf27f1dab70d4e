// The kiosk and the caller feed seen from the devices at the counter: baskets posted to
// /api/kiosk/{key} against the real program, numbered with the counter's takeaway orders and
// printed to a kitchen printer that is a socket of this test, and calls posted to /api/caller with
// the shared key header, which staff then see on their list.

import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import {
  ADMIN_PIN,
  commandOk,
  get,
  login,
  moduleOk,
  post,
  rawRequest,
  startServer,
} from './harness.mjs';

const JSON_TYPE = { 'content-type': 'application/json' };
const KIOSK_CLOSED = 'kiosk kapalı';
const KEY_INVALID = 'bağlantı anahtarı geçersiz';

let server;
let cookie;
let adminId;

function ok(cmd, args) {
  return commandOk(server, cmd, args, { cookie });
}

function moduleAction(action, payload) {
  return moduleOk(server, cookie, action, payload);
}

async function saveSettings(changes) {
  const current = await moduleAction('settings');
  return moduleAction('save_settings', { ...current, ...changes });
}

function postBasket(key, body, headers = JSON_TYPE) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return post(server, `/api/kiosk/${key}`, text, { headers });
}

function postCall(body, headers = {}) {
  return post(server, '/api/caller', JSON.stringify(body), {
    headers: { ...JSON_TYPE, ...headers },
  });
}

async function productId(name) {
  const categories = await ok('get_menu', {});
  for (const category of categories) {
    const found = category.products.find((product) => product.name === name);
    if (found) return found.id;
  }
  throw new Error(`no product ${name} on the seeded menu`);
}

async function kitchenPrinterAt(port) {
  await ok('upsert_printer', {
    target: 'KITCHEN',
    host: '127.0.0.1',
    port,
    enabled: true,
    staff_id: adminId,
  });
}

// A kitchen printer of this test: every connection's bytes, gathered until the program closes it.
function startPrinter() {
  const jobs = [];
  const waiting = [];
  const socketServer = net.createServer((socket) => {
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => {
      const job = Buffer.concat(chunks);
      const next = waiting.shift();
      if (next) next(job);
      else jobs.push(job);
    });
  });
  return new Promise((resolve) => {
    socketServer.listen(0, '127.0.0.1', () =>
      resolve({
        port: socketServer.address().port,
        nextJob: () =>
          jobs.length > 0
            ? Promise.resolve(jobs.shift())
            : new Promise((received) => waiting.push(received)),
        close: () => new Promise((closed) => socketServer.close(closed)),
      }),
    );
  });
}

// A port on which nothing listens: taken from the system and given back at once.
function closedPort() {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

before(async () => {
  server = await startServer();
  let answer;
  ({ cookie, answer } = await login(server, ADMIN_PIN));
  adminId = answer.body.id;
});
after(async () => {
  await server?.stop();
});

describe('the kiosk', () => {
  let kioskKey;
  let brownie;

  before(async () => {
    brownie = await productId('Brownie');
  });

  test('stays closed until it is switched on and has its key', async () => {
    for (const key of ['abc', '0'.repeat(32)]) {
      const answer = await postBasket(key, { items: [{ product_id: brownie, quantity: 1 }] });
      assert.equal(answer.status, 400);
      assert.deepEqual(answer.body, { error: KIOSK_CLOSED });
    }
    kioskKey = (await moduleAction('renew_key', { key: 'kiosk_key' })).kiosk_key;
    assert.match(kioskKey, /^[0-9a-f]{32}$/);
    const off = await postBasket(kioskKey, { items: [{ product_id: brownie, quantity: 1 }] });
    assert.deepEqual(off.body, { error: KIOSK_CLOSED });
    await saveSettings({ kiosk: true, kiosk_send: false });
    assert.deepEqual((await ok('get_open_takeaway_orders', {})).length, 0);
    assert.equal(
      (
        await rawRequest(
          server,
          `DELETE /api/kiosk/${kioskKey} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`,
        )
      ).status,
      405,
    );
  });

  test('baskets take the call numbers of the day between the counter takeaways', async () => {
    const labels = [];
    const takeaway = async () => {
      const details = await ok('create_takeaway_order', {
        customer_label: null,
        staff_id: adminId,
      });
      labels.push(details.order.customer_label);
    };
    const basket = async (quantity) => {
      const answer = await postBasket(kioskKey, {
        items: [{ product_id: brownie, quantity }],
        note: '  sıcak olsun ',
      });
      assert.equal(answer.status, 200, answer.text);
      assert.equal(answer.body.sent, false);
      assert.equal(answer.body.total_kurus, quantity * 16000);
      labels.push(`${answer.body.call_no}`);
      return answer.body;
    };
    await takeaway();
    const first = await basket(1);
    // A refused basket in between uses no number.
    const refused = await postBasket(kioskKey, {
      items: [
        { product_id: brownie, quantity: 1 },
        { product_id: brownie, quantity: 25 },
      ],
    });
    assert.equal(refused.status, 400);
    assert.deepEqual(refused.body, { error: 'adet 1 ile 20 arasında olmalı' });
    await takeaway();
    await basket(2);
    assert.deepEqual(labels, ['Gel-Al #1', '2', 'Gel-Al #3', '4']);

    const open = await ok('get_open_takeaway_orders', {});
    assert.deepEqual(
      open.map((details) => details.order.customer_label),
      ['Gel-Al #1', 'Kiosk #2', 'Gel-Al #3', 'Kiosk #4'],
    );
    const kiosk = open.find((details) => details.order.id === first.order_id);
    assert.equal(kiosk.order.staff_id, null);
    assert.deepEqual(
      kiosk.items.map((item) => [item.product_name, item.quantity, item.note, item.status]),
      [['Brownie', 1, 'sıcak olsun', 'PENDING']],
    );
  });

  test('a basket sent to the kitchen prints its note without ESC and GS bytes', async () => {
    const printer = await startPrinter();
    try {
      await kitchenPrinterAt(printer.port);
      await saveSettings({ kiosk_send: true });
      const answer = await postBasket(kioskKey, {
        items: [{ product_id: brownie, quantity: 1 }],
        note: 'fındık\u001b@ yok\u001dV1',
      });
      assert.equal(answer.status, 200, answer.text);
      assert.equal(answer.body.sent, true);
      const job = (await printer.nextJob()).toString('latin1');
      assert.ok(job.includes(` @ yok V1`), job);
      assert.ok(!job.includes('\u001b@ yok'), 'ESC reached the printer');
      assert.ok(!job.includes('yok\u001d'), 'GS reached the printer');
      assert.ok(job.includes(`Kiosk #${answer.body.call_no}`), job);
      const jobs = await ok('get_print_jobs', { limit: 5 });
      assert.equal(jobs[0].status, 'PRINTED');
      assert.equal(jobs[0].order_id, answer.body.order_id);
    } finally {
      await printer.close();
    }
  });

  test('a basket is answered in full when the kitchen printer cannot be reached', async () => {
    await kitchenPrinterAt(await closedPort());
    await saveSettings({ kiosk_send: true });
    const answer = await postBasket(kioskKey, { items: [{ product_id: brownie, quantity: 3 }] });
    assert.equal(answer.status, 200, answer.text);
    assert.equal(answer.body.sent, true);
    assert.equal(answer.body.total_kurus, 3 * 16000);
    assert.equal(typeof answer.body.order_id, 'number');
    const jobs = await ok('get_print_jobs', { limit: 5 });
    assert.equal(jobs[0].order_id, answer.body.order_id);
    assert.equal(jobs[0].status, 'FAILED');
    const open = await ok('get_open_takeaway_orders', {});
    const made = open.find((details) => details.order.id === answer.body.order_id);
    assert.deepEqual(
      made.items.map((item) => item.status),
      ['SENT_TO_KITCHEN'],
    );
  });
  test('the menu comes in the asked language at takeaway prices', async () => {
    await moduleAction('save_translations', {
      lang: 'en',
      rows: [{ kind: 'PRODUCT', ref_id: brownie, name: 'Brownie cake', description: '' }],
    });
    await moduleAction('save_translations', {
      lang: 'de',
      rows: [{ kind: 'PRODUCT', ref_id: brownie, name: 'Schokokuchen', description: '' }],
    });
    await moduleAction('save_product_extras', {
      product_id: brownie,
      channel_prices: { TAKEAWAY: 17500 },
    });
    const cases = [
      ['?lang=english', 'Brownie cake'],
      ['?x=1&lang=de', 'Schokokuchen'],
      ['?lang=en&lang=de', 'Brownie cake'],
      ['?LANG=de', 'Brownie'],
      ['', 'Brownie'],
    ];
    for (const [query, name] of cases) {
      const answer = await get(server, `/api/kiosk/${kioskKey}${query}`);
      assert.equal(answer.status, 200, answer.text);
      assert.deepEqual(answer.body.languages, ['en', 'de']);
      assert.equal(typeof answer.body.business_name, 'string');
      assert.equal(answer.body.table_name, undefined);
      const product = answer.body.categories
        .flatMap((category) => category.products)
        .find((found) => found.id === brownie);
      assert.equal(product.name, name, query);
      assert.equal(product.price_kurus, 17500, query);
    }
    const closed = await get(server, '/api/kiosk/yanlis?lang=en');
    assert.equal(closed.status, 400);
    assert.deepEqual(closed.body, { error: KIOSK_CLOSED });
    const basket = await postBasket(kioskKey, { items: [{ product_id: brownie, quantity: 1 }] });
    assert.equal(basket.body.total_kurus, 17500);
  });
});

describe('the caller feed', () => {
  let platformKey;

  test('refuses every post before the key exists, with or without the header', async () => {
    for (const headers of [{}, { 'x-zelvorin-key': '' }, { 'x-zelvorin-key': 'abc' }]) {
      const answer = await postCall({ phone: '05321112233' }, headers);
      assert.equal(answer.status, 400);
      assert.deepEqual(answer.body, { error: KEY_INVALID });
    }
    const plain = await post(server, '/api/caller', '{"phone":"05321112233"}', {
      headers: { 'content-type': 'text/plain' },
    });
    assert.equal(plain.status, 415);
    assert.equal((await get(server, '/api/caller')).status, 405);
    assert.deepEqual(await moduleAction('calls'), []);
  });

  test('takes the key in any letter case of the header name, never another value', async () => {
    platformKey = (await moduleAction('renew_key', { key: 'platform_key' })).platform_key;
    const refused = [
      { 'x-zelvorin-key': platformKey.toUpperCase() },
      { 'x-zelvorin-key': platformKey.slice(0, -1) },
      { 'x-zelvorin-key': `${platformKey}x` },
      { 'x-zelvorin-key': `${platformKey}é` },
      { 'x-zelvorin-token': platformKey },
    ];
    for (const headers of refused) {
      const answer = await postCall({ phone: '05321112233' }, headers);
      assert.equal(answer.status, 400, JSON.stringify(headers));
      assert.deepEqual(answer.body, { error: KEY_INVALID });
    }
    assert.deepEqual(await moduleAction('calls'), []);

    // HTTP drops the blanks around a header value, so a key sent with a trailing blank arrives
    // as the key itself.
    const accepted = [
      { 'x-zelvorin-key': platformKey },
      { 'X-Zelvorin-Key': platformKey },
      { 'X-ZELVORIN-KEY': `${platformKey} ` },
    ];
    for (const headers of accepted) {
      const answer = await postCall({ phone: '05000000000' }, headers);
      assert.equal(answer.status, 200, answer.text);
      assert.deepEqual(answer.body, { ok: true });
    }
    // A byte outside visible ASCII makes the header unusable.
    const raw = await rawRequest(
      server,
      Buffer.concat([
        Buffer.from(
          'POST /api/caller HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n' +
            `Content-Length: 22\r\nConnection: close\r\nx-zelvorin-key: ${platformKey}`,
          'latin1',
        ),
        Buffer.from([0xc3, 0xa9]),
        Buffer.from('\r\n\r\n{"phone":"5321112233"}', 'latin1'),
      ]),
    );
    assert.equal(raw.status, 400);
    const text = Buffer.from(raw.body, 'latin1').toString('utf8');
    assert.ok(text.includes(JSON.stringify({ error: KEY_INVALID })), text);
    assert.equal((await moduleAction('calls')).length, 3);
  });

  test('a call of a customer shows the customer on the staff list', async () => {
    await moduleAction('save_customer', {
      name: 'Deniz Ak',
      phone: '0533 222 33 44',
      address: 'Moda Cad. 9',
    });
    const answer = await postCall(
      { phone: '+90 (533) 222-33-44', extra: true },
      { 'x-zelvorin-key': platformKey },
    );
    assert.equal(answer.status, 200, answer.text);
    const bad = await postCall({ phone: '123456' }, { 'x-zelvorin-key': platformKey });
    assert.deepEqual(bad.body, { error: 'telefon numarası geçersiz' });

    const calls = await moduleAction('calls');
    assert.equal(calls.length, 4);
    const newest = calls[0];
    assert.equal(newest.phone, '5332223344');
    assert.equal(newest.customer.name, 'Deniz Ak');
    assert.equal(newest.customer.address, 'Moda Cad. 9');
    assert.equal(newest.last_order, null);
    assert.equal(calls[1].customer, null);

    assert.equal(await moduleAction('seen_call', { id: newest.id }), null);
    const after = await moduleAction('calls');
    assert.equal(after.length, 3);
    assert.ok(after.every((call) => call.id !== newest.id));
  });
});

describe('guest ratings', () => {
  let token;
  const rate = (code, body) =>
    post(server, `/api/qr/${code}/feedback`, JSON.stringify(body), { headers: JSON_TYPE });

  before(async () => {
    await saveSettings({ qr_menu: true, feedback: false });
    token = (await moduleAction('qr_tables'))[0].token;
  });

  test('switched off, a good rating is refused and nothing is stored', async () => {
    const answer = await rate(token, { rating: 5, comment: 'harika' });
    assert.equal(answer.status, 400);
    assert.deepEqual(answer.body, { error: 'değerlendirme kapalı' });
    assert.equal((await moduleAction('feedback')).count, 0);
  });

  test('switched on, a table keeps one rating and the summary shows it', async () => {
    await saveSettings({ feedback: true });
    const refused = [
      [token, { rating: 6 }, 'puan 1 ile 5 arasında olmalı'],
      [token, { rating: '5' }, 'puan 1 ile 5 arasında olmalı'],
      ['yok', { rating: 5 }, 'QR kod geçersiz'],
    ];
    for (const [code, body, error] of refused) {
      const answer = await rate(code, body);
      assert.equal(answer.status, 400);
      assert.deepEqual(answer.body, { error });
    }
    for (const body of [{ rating: 4, comment: '  güzeldi ' }, { rating: 1 }]) {
      const answer = await rate(token, body);
      assert.equal(answer.status, 200, answer.text);
      assert.deepEqual(answer.body, { ok: true });
    }
    const summary = await moduleAction('feedback');
    assert.equal(summary.count, 1, 'the second rating within 600 s is not kept');
    assert.equal(summary.average_x10, 40);
    assert.equal(summary.rows[0].comment, 'güzeldi');
    assert.equal((await get(server, `/api/qr/${token}/feedback`)).status, 405);
  });
});
