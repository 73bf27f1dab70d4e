// A table's QR code seen from a guest's phone against the real program: the menu in the guest's
// language, the token's life across a renewal, every refusal of a guest request in its turn (none
// storing anything), the three-request limit, an accepted order printed to a kitchen printer with
// the guest's control bytes blanked, and the customer display and ready board behind their keys.

import assert from 'node:assert/strict';
import net from 'node:net';
import { after, before, describe, test } from 'node:test';

import {
  ADMIN_PIN,
  command,
  commandOk,
  get,
  login,
  moduleOk,
  post,
  rawGet,
  startServer,
} from './harness.mjs';

const JSON_TYPE = { 'content-type': 'application/json' };
const MENU_CLOSED = 'QR menü kapalı';
const CODE_INVALID = 'QR kod geçersiz';
const TOO_MANY = 'önceki isteklerin henüz onaylanmadı, lütfen bekle';

let server;
let cookie;
let admin;
let keys;
let category;
let tea;
let soup;

function call(cmd, args) {
  return commandOk(server, cmd, { ...args, staff_id: admin }, { cookie });
}

function moduleAction(action, payload) {
  return moduleOk(server, cookie, action, payload);
}

async function saveSettings(changes = {}) {
  return moduleAction('save_settings', {
    business_name: 'Deniz Kafe',
    qr_menu: true,
    qr_ordering: true,
    display: true,
    queue: true,
    ...changes,
  });
}

async function tokenOf(tableId) {
  const rows = await moduleAction('qr_tables');
  return rows.find((row) => row.table_id === tableId).token;
}

function postRequest(token, body, headers = JSON_TYPE) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return post(server, `/api/qr/${token}`, text, { headers });
}

// A kitchen printer on a loopback port: every connection's bytes, in the order they arrived.
function startPrinter() {
  const jobs = [];
  const waiters = [];
  const listener = net.createServer((socket) => {
    const chunks = [];
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', () => {
      jobs.push(Buffer.concat(chunks));
      while (waiters.length > 0) waiters.shift()();
      socket.end();
    });
  });
  return new Promise((resolve) => {
    listener.listen(0, '127.0.0.1', () => {
      resolve({
        port: listener.address().port,
        jobs,
        // Resolves once `count` jobs have arrived; the test's own time limit bounds the wait.
        async until(count) {
          while (jobs.length < count) await new Promise((arrived) => waiters.push(arrived));
        },
        close: () => new Promise((closed) => listener.close(closed)),
      });
    });
  });
}

before(async () => {
  server = await startServer();
  let answer;
  ({ cookie, answer } = await login(server, ADMIN_PIN));
  admin = answer.body.id;
  keys = await saveSettings();
  category = await call('upsert_category', {
    id: null,
    name: 'Mutfak Özel',
    color_hex: '#123456',
    printer_target: 'KITCHEN',
    sort_order: 0,
  });
  soup = await call('upsert_product', {
    id: null,
    category_id: category.id,
    name: 'Mercimek Çorbası',
    price_kurus: 9000,
    vat_rate: 10,
    is_active: true,
  });
  tea = await call('upsert_product', {
    id: null,
    category_id: category.id,
    name: 'Ada Çayı',
    price_kurus: 3000,
    vat_rate: 10,
    is_active: true,
  });
  await moduleAction('save_translations', {
    lang: 'de',
    rows: [{ kind: 'PRODUCT', ref_id: soup.id, name: 'Linsensuppe', description: '' }],
  });
  await moduleAction('save_translations', {
    lang: 'en',
    rows: [{ kind: 'PRODUCT', ref_id: soup.id, name: 'Lentil soup', description: 'hot' }],
  });
});
after(async () => {
  await server?.stop();
});

function soupIn(menu) {
  const found = menu.categories.find((c) => c.id === category.id);
  return found.products.find((p) => p.id === soup.id);
}

describe('the guest menu', () => {
  test('opens in the language the query asks for, at the table prices', async () => {
    const token = await tokenOf(1);
    const turkish = await get(server, `/api/qr/${token}`);
    assert.equal(turkish.status, 200, turkish.text);
    assert.equal(turkish.body.business_name, 'Deniz Kafe');
    assert.equal(turkish.body.table_name, 'Masa 1');
    assert.equal(turkish.body.ordering, true);
    assert.equal(turkish.body.feedback, false);
    assert.deepEqual(turkish.body.languages, ['en', 'de']);
    assert.equal(soupIn(turkish.body).name, 'Mercimek Çorbası');
    assert.equal(soupIn(turkish.body).price_kurus, 9000);
    assert.deepEqual(Object.keys(turkish.body), [...Object.keys(turkish.body)].sort());

    const cases = [
      ['?lang=de', 'Linsensuppe'],
      ['?lang=english', 'Lentil soup'],
      ['?x=1&lang=de', 'Linsensuppe'],
      ['?lang=en&lang=de', 'Lentil soup'],
      ['?LANG=de', 'Mercimek Çorbası'],
      ['?lang=', 'Mercimek Çorbası'],
      ['?lang=%64e', 'Mercimek Çorbası'],
      ['?lang=fr', 'Mercimek Çorbası'],
    ];
    for (const [query, name] of cases) {
      const answer = await get(server, `/api/qr/${token}${query}`);
      assert.equal(answer.status, 200, `${query}: ${answer.text}`);
      assert.equal(soupIn(answer.body).name, name, query);
    }
    const english = await get(server, `/api/qr/${token}?lang=en`);
    assert.equal(soupIn(english.body).description, 'hot');
  });

  test('a renewed token is refused at once and the new one opens the menu', async () => {
    const old = await tokenOf(5);
    assert.equal((await get(server, `/api/qr/${old}`)).status, 200);
    const renewed = await moduleAction('renew_qr', { table_id: 5 });
    const fresh = renewed.find((row) => row.table_id === 5).token;
    assert.notEqual(fresh, old);
    assert.match(fresh, /^[0-9a-f]{32}$/);
    const refused = await get(server, `/api/qr/${old}`);
    assert.equal(refused.status, 400);
    assert.deepEqual(refused.body, { error: CODE_INVALID });
    const opened = await get(server, `/api/qr/${fresh}`);
    assert.equal(opened.status, 200);
    assert.equal(opened.body.table_name, 'Masa 5');
    // Guest requests go through the same gate.
    const posted = await postRequest(old, { kind: 'WAITER' });
    assert.deepEqual(posted.body, { error: CODE_INVALID });
  });

  test('a switched-off menu answers alike for every token', async () => {
    const token = await tokenOf(2);
    await saveSettings({ qr_menu: false });
    try {
      for (const code of [token, 'yok', '0'.repeat(32)]) {
        const answer = await get(server, `/api/qr/${code}`);
        assert.equal(answer.status, 400);
        assert.deepEqual(answer.body, { error: MENU_CLOSED });
        const posted = await postRequest(code, { kind: 'BILL' });
        assert.deepEqual(posted.body, { error: MENU_CLOSED });
      }
    } finally {
      await saveSettings();
    }
    assert.deepEqual(await moduleAction('qr_requests'), []);
  });

  test('other methods on the guest routes answer 405', async () => {
    const token = await tokenOf(1);
    for (const [method, route] of [
      ['PUT', `/api/qr/${token}`],
      ['DELETE', `/api/qr/${token}`],
      ['POST', '/api/ekran/x'],
      ['POST', '/api/sira/x'],
    ]) {
      const answer = await fetch(server.base + route, { method });
      assert.equal(answer.status, 405, `${method} ${route}`);
    }
  });
});

describe('guest requests', () => {
  test('each refusal comes in its turn and stores nothing', async () => {
    // The posts go to three tables in turn, so that none of them meets its token's rate limit.
    const tokens = [await tokenOf(3), await tokenOf(7), await tokenOf(8)];
    let posted = 0;
    const postInTurn = (body, headers) => postRequest(tokens[posted++ % 3], body, headers);
    const tooMany = Array.from({ length: 31 }, () => ({ product_id: tea.id, quantity: 1 }));
    const deep = '['.repeat(200) + ']'.repeat(200);
    // Plain-text refusals of the HTTP layer come before the body is looked at.
    for (const [body, headers, status] of [
      ['{"kind":"WAITER"}', { 'content-type': 'text/plain' }, 415],
      ['{"kind":', JSON_TYPE, 400],
      [deep, JSON_TYPE, 400],
    ]) {
      const answer = await postInTurn(body, headers);
      assert.equal(answer.status, status, body.slice(0, 20));
      assert.equal(answer.body, undefined, 'a plain-text refusal');
    }
    // Each body also carries the faults of the later checks, so the answer shows which check
    // comes first.
    const long = 'n'.repeat(121);
    const unknown = { product_id: 987654, quantity: 1 };
    const cases = [
      [{ kind: 'waiter', items: tooMany, note: long }, 'kind geçersiz'],
      [{ note: long, items: tooMany }, 'kind geçersiz'],
      [{ kind: 'ORDER', items: tooMany, note: long }, 'sipariş 1 ile 30 kalem arasında olmalı'],
      [{ kind: 'ORDER', note: long }, 'sipariş 1 ile 30 kalem arasında olmalı'],
      [
        { kind: 'ORDER', items: [{ product_id: tea.id, quantity: 21 }, unknown], note: long },
        'adet 1 ile 20 arasında olmalı',
      ],
      [
        { kind: 'ORDER', items: [unknown, { product_id: tea.id, quantity: 0 }], note: long },
        'ürün bulunamadı',
      ],
      [
        { kind: 'ORDER', items: [{ product_id: tea.id, quantity: 1 }, unknown], note: long },
        'ürün bulunamadı',
      ],
      [
        { kind: 'ORDER', items: [{ product_id: tea.id, quantity: 1 }], note: long },
        'metin en fazla 120 karakter olabilir',
      ],
      [{ kind: 'BILL', note: 'ş'.repeat(121) }, 'metin en fazla 120 karakter olabilir'],
    ];
    for (const [body, error] of cases) {
      const answer = await postInTurn(body);
      assert.equal(answer.status, 400, JSON.stringify(body).slice(0, 60));
      assert.deepEqual(answer.body, { error });
    }
    await saveSettings({ qr_ordering: false });
    try {
      const closed = await postInTurn({ kind: 'ORDER', items: tooMany, note: long });
      assert.deepEqual(closed.body, { error: 'QR ile sipariş kapalı' });
    } finally {
      await saveSettings();
    }
    assert.deepEqual(await moduleAction('qr_requests'), []);
    // The trial runs left no takeaway order behind.
    const open = await call('get_open_takeaway_orders', {});
    assert.equal(
      open.filter((details) => details.order.customer_label === 'QR deneme').length,
      0,
      JSON.stringify(open),
    );
  });

  test('three open requests stop the table until one is answered', async () => {
    const token = await tokenOf(4);
    const ok = { ok: true };
    assert.deepEqual((await postRequest(token, { kind: 'WAITER' })).body, ok);
    assert.deepEqual((await postRequest(token, { kind: 'WAITER' })).body, ok);
    assert.deepEqual((await postRequest(token, { kind: 'BILL', note: 'kart' })).body, ok);
    const order = { kind: 'ORDER', items: [{ product_id: tea.id, quantity: 2 }] };
    assert.deepEqual((await postRequest(token, order)).body, ok);
    let open = await moduleAction('qr_requests');
    assert.deepEqual(
      open.map((r) => r.kind),
      ['WAITER', 'BILL', 'ORDER'],
    );
    assert.ok(open.every((r) => r.table_name === 'Masa 4'));
    assert.deepEqual(open[2].items, [
      { modifier_ids: [], name: 'Ada Çayı', portion_id: null, product_id: tea.id, quantity: 2 },
    ]);
    for (const kind of ['WAITER', 'BILL', 'ORDER']) {
      const refused = await postRequest(token, { ...order, kind });
      assert.equal(refused.status, 400);
      assert.deepEqual(refused.body, { error: TOO_MANY });
    }
    assert.equal((await moduleAction('qr_requests')).length, 3);
    for (const request of open) {
      assert.equal(await moduleAction('answer_qr', { id: request.id, accept: false }), null);
    }
    open = await moduleAction('qr_requests');
    assert.deepEqual(open, []);
    const again = await command(
      server,
      'module',
      { action: 'answer_qr', payload: { id: 1, accept: true }, staff_id: null, manager_pin: null },
      { cookie },
    );
    assert.equal(again.status, 400);
    assert.deepEqual(again.body, { error: 'istek zaten yanıtlanmış' });
  });

  test('an accepted order is printed in the kitchen with the guest note blanked of control bytes', async () => {
    const printer = await startPrinter();
    try {
      await call('upsert_printer', {
        target: 'KITCHEN',
        host: '127.0.0.1',
        port: printer.port,
        enabled: true,
      });
      const token = await tokenOf(6);
      const note = 'acısız\u001b@ lütfen\u001dV0 bitti\u001b';
      const posted = await postRequest(token, {
        kind: 'ORDER',
        note,
        items: [{ product_id: soup.id, quantity: 2 }],
      });
      assert.deepEqual(posted.body, { ok: true });
      const [request] = await moduleAction('qr_requests');
      assert.equal(request.note, note, 'the note is stored as given');

      const result = await moduleAction('answer_qr', { id: request.id, accept: true });
      assert.equal(result.is_sent, true);
      assert.equal(result.is_closed, false);
      assert.equal(result.order.order.table_id, 6);
      assert.ok(result.order.items.every((line) => line.note === note));

      await printer.until(1);
      const job = printer.jobs[0];
      // The job's own framing: ESC @, ESC t 13 at the start, GS V 0 at the end.
      assert.deepEqual([...job.subarray(0, 5)], [0x1b, 0x40, 0x1b, 0x74, 13]);
      assert.deepEqual([...job.subarray(job.length - 3)], [0x1d, 0x56, 0x00]);
      const inner = job.subarray(5, job.length - 3);
      for (const byte of inner) {
        assert.ok(byte >= 0x20 || byte === 0x0a, `control byte 0x${byte.toString(16)} printed`);
      }
      const text = inner.toString('latin1');
      assert.ok(text.includes('2 x Mercimek'), text);
      assert.ok(text.includes(' @ l'), text);
      assert.ok(text.includes(' V0 bitti '), text);
    } finally {
      await printer.close();
    }
  });
});

describe('the counter devices', () => {
  test('the customer display and the ready board answer behind their keys only', async () => {
    const display = await get(server, `/api/ekran/${keys.display_key}`);
    assert.equal(display.status, 200, display.text);
    assert.equal(display.body.business_name, 'Deniz Kafe');
    const board = await get(server, `/api/sira/${keys.queue_key}`);
    assert.equal(board.status, 200, board.text);
    assert.deepEqual(Object.keys(board.body), ['business_name', 'preparing', 'ready']);
    for (const route of [
      `/api/ekran/${keys.queue_key}`,
      `/api/sira/${keys.display_key}`,
      `/api/ekran/${keys.display_key.toUpperCase()}`,
      `/api/sira/${keys.queue_key}%20`,
    ]) {
      const answer = await rawGet(server, route);
      assert.equal(answer.status, 400, route);
      // The raw answer is read as latin1; the body is UTF-8.
      const body = JSON.parse(Buffer.from(answer.body, 'latin1').toString('utf8'));
      assert.deepEqual(body, { error: 'ekran bulunamadı' });
    }
  });
});
