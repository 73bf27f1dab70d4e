// The delivery-platform feed seen from the platform's bridge: POST /api/platform-order with the
// shared key header against the real program, and what staff then see on the deliveries list.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { ADMIN_PIN, get, login, moduleOk, post, startServer } from './harness.mjs';

const KEY_INVALID = 'platform anahtarı geçersiz';
const JSON_TYPE = { 'content-type': 'application/json' };

let server;
let cookie;
let platformKey;

function moduleAction(action, payload) {
  return moduleOk(server, cookie, action, payload);
}

function postOrder(body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  return post(server, '/api/platform-order', text, { headers: { ...JSON_TYPE, ...headers } });
}

function order(externalNo, items, extra = {}) {
  return { channel: 'GETIR', external_no: externalNo, name: 'Ayşe Kaya', items, ...extra };
}

async function deliveries() {
  return moduleAction('deliveries');
}

before(async () => {
  server = await startServer();
  ({ cookie } = await login(server, ADMIN_PIN));
});
after(async () => {
  await server?.stop();
});

describe('before any key is set', () => {
  test('a body without the header is refused with the key text and stores nothing', async () => {
    const answer = await postOrder(order('K-0', [{ name: 'Latte', quantity: 1 }]));
    assert.equal(answer.status, 400);
    assert.deepEqual(answer.body, { error: KEY_INVALID });
    const empty = await postOrder(order('K-0', [{ name: 'Latte', quantity: 1 }]), {
      'x-zelvorin-key': '',
    });
    assert.deepEqual(empty.body, { error: KEY_INVALID });
    assert.deepEqual(await deliveries(), []);
  });

  test('the HTTP layer refuses bad bodies before the key is looked at', async () => {
    const deep = '['.repeat(200) + ']'.repeat(200);
    const cases = [
      { body: deep, headers: JSON_TYPE, status: 400, starts: 'Failed to parse the request body' },
      { body: '{"channel":', headers: JSON_TYPE, status: 400, starts: 'Failed to parse' },
      {
        body: '{}',
        headers: { 'content-type': 'text/plain' },
        status: 415,
        starts: 'Expected request with',
      },
    ];
    for (const c of cases) {
      const answer = await post(server, '/api/platform-order', c.body, { headers: c.headers });
      assert.equal(answer.status, c.status, c.body.slice(0, 20));
      assert.ok(answer.text.startsWith(c.starts), answer.text);
      assert.equal(answer.body, undefined, 'a plain-text refusal, not a JSON error');
    }
    const read = await get(server, '/api/platform-order');
    assert.equal(read.status, 405);
  });
});

describe('with the platform key', () => {
  before(async () => {
    const settings = await moduleAction('renew_key', { key: 'platform_key' });
    platformKey = settings.platform_key;
    assert.match(platformKey, /^[0-9a-f]{32}$/);
  });

  // A blank around the value never arrives: clients and the HTTP parser both strip it.
  test('a wrong, shortened or re-cased key is refused and creates no order', async () => {
    for (const value of [
      'wrong',
      platformKey.slice(1),
      platformKey.toUpperCase(),
      `${platformKey}é`,
    ]) {
      const answer = await postOrder(order('K-1', [{ name: 'Latte', quantity: 1 }]), {
        'x-zelvorin-key': value,
      });
      assert.equal(answer.status, 400, value);
      assert.deepEqual(answer.body, { error: KEY_INVALID }, value);
    }
    assert.deepEqual(await deliveries(), []);
  });

  test('an order imports once; the same post again answers the same order', async () => {
    const body = order(
      'G-100',
      [
        { name: 'Latte', quantity: 2, modifiers: ['Yulaf Sütü'], note: 'sıcak olsun' },
        { code: '', name: 'Brownie', quantity: 1 },
      ],
      { phone: '+90 532 111 22 33', address: 'Moda Cad. 5', total_kurus: 56000, prepaid: true },
    );
    // Any letter case of the header's name.
    const first = await postOrder(body, { 'X-Zelvorin-Key': platformKey });
    assert.equal(first.status, 200, first.text);
    assert.equal(first.body.duplicate, false);
    assert.equal(first.body.total_kurus, 2 * (17000 + 3000) + 16000);
    const again = await postOrder({ ...body, items: [] }, { 'X-ZELVORIN-KEY': platformKey });
    assert.equal(again.status, 200, again.text);
    assert.deepEqual(again.body, { duplicate: true, order_id: first.body.order_id });

    const listed = await deliveries();
    assert.equal(listed.length, 1);
    assert.equal(listed[0].order_id, first.body.order_id);
    assert.equal(listed[0].channel, 'GETIR');
    assert.equal(listed[0].external_no, 'G-100');
    assert.equal(listed[0].phone, '5321112233');
    assert.equal(listed[0].status, 'NEW');
    assert.equal(listed[0].is_prepaid, true);
    assert.equal(listed[0].note, '', 'an equal platform total adds nothing to the note');
    assert.equal(listed[0].summary, '2× Latte, 1× Brownie');
  });

  test('refused bodies answer their text and store nothing', async () => {
    const latte = { name: 'Latte', quantity: 1 };
    const cases = [
      {
        body: order('R-1', [{ code: 'X9', name: 'Pizza', quantity: 1 }]),
        error: 'menüde karşılığı yok: X9 Pizza',
      },
      {
        body: order('R-2', [{ name: 'latte', quantity: 1 }]),
        error: 'menüde karşılığı yok:  latte',
      },
      {
        body: order('R-3', [latte, { name: 'Brownie', quantity: 1, modifiers: ['Yulaf Sütü'] }]),
        error: 'seçeneğin karşılığı yok: Yulaf Sütü',
      },
      {
        body: order('R-4', [{ name: 'Latte', modifiers: [7], quantity: 1 }]),
        error: 'seçeneğin karşılığı yok: ',
      },
      { body: order('R-5', [{ name: 'Latte', quantity: '2' }]), error: 'quantity gerekli' },
      {
        body: order(
          'R-6',
          Array.from({ length: 101 }, () => latte),
        ),
        error: 'siparişte 1 ile 100 arası kalem olmalı',
      },
      { body: order('R-7', []), error: 'siparişte 1 ile 100 arası kalem olmalı' },
      { body: order('R-8', [latte], { channel: 'getir' }), error: 'channel geçersiz' },
      { body: order('  ', [latte]), error: 'external_no boş olamaz' },
      { body: order('R-9', [latte], { name: ' ' }), error: 'name boş olamaz' },
      {
        body: order('R-10', [latte], { note: 'n'.repeat(201) }),
        error: 'metin en fazla 200 karakter olabilir',
      },
      { body: [1, 2, 3], error: 'channel geçersiz' },
    ];
    for (const c of cases) {
      const answer = await postOrder(c.body, { 'x-zelvorin-key': platformKey });
      assert.equal(answer.status, 400, c.error);
      assert.deepEqual(answer.body, { error: c.error });
    }
    assert.equal((await deliveries()).length, 1);
  });

  test('100 lines are taken; a differing platform total goes into the note', async () => {
    const items = Array.from({ length: 100 }, (_, i) => ({
      name: 'Espresso',
      quantity: 1,
      note: `kutu ${i}`,
    }));
    const answer = await postOrder(order('G-200', items, { total_kurus: 1100500 }), {
      'x-zelvorin-key': platformKey,
    });
    assert.equal(answer.status, 200, answer.text);
    assert.equal(answer.body.total_kurus, 100 * 11000);
    const listed = (await deliveries()).find((row) => row.order_id === answer.body.order_id);
    assert.equal(listed.note, '· Platform tutarı 11005,00');
  });
});
