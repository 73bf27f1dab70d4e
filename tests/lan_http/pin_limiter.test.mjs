// The PIN-failure limiter behind a trusted local proxy: the server is started with
// ZELVORIN_TRUST_PROXY=1, so every test names its own client address with x-real-ip and the
// tests never use up each other's attempts.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  ADMIN_PIN,
  CASHIER_PIN,
  TOO_MANY_PINS,
  WAITER_PIN,
  command,
  get,
  login,
  post,
} from './harness.mjs';
import { startServer } from './harness.mjs';

let server;
before(async () => {
  server = await startServer({ env: { ZELVORIN_TRUST_PROXY: '1' } });
});
after(async () => {
  await server?.stop();
});

const from = (address) => ({ headers: { 'x-real-ip': address } });

async function wrongLogins(address, count) {
  for (let i = 0; i < count; i++) {
    const answer = await command(server, 'verify_pin', { pin_code: '0000' }, from(address));
    assert.deepEqual(
      [answer.status, answer.body],
      [400, { error: 'PIN hatalı' }],
      `attempt ${i + 1}`,
    );
  }
}

async function assertRefused(answer) {
  assert.equal(answer.status, 429);
  assert.deepEqual(answer.body, { error: TOO_MANY_PINS });
  assert.equal(answer.headers.get('set-cookie'), null);
}

describe('counted PIN attempts', () => {
  test('ten wrong PINs from one address, then even the right PIN is refused', async () => {
    await wrongLogins('10.9.0.1', 10);
    await assertRefused(
      await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from('10.9.0.1')),
    );
    // The same address written with blanks around it is the same client.
    await assertRefused(
      await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from(' 10.9.0.1\t')),
    );

    // Other addresses, and the proxy itself without the header, are not affected.
    assert.equal(
      (await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from('10.9.0.2'))).status,
      200,
    );
    assert.equal((await command(server, 'verify_pin', { pin_code: ADMIN_PIN })).status, 200);
    // A header that is no address names no one: the proxy's own address counts.
    assert.equal(
      (await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from('10.9.0.1, 1.2.3.4')))
        .status,
      200,
    );
  });

  test('good logins are withdrawn and only failures stay counted', async () => {
    await wrongLogins('10.9.0.3', 9);
    for (let i = 0; i < 5; i++) {
      assert.equal(
        (await command(server, 'verify_pin', { pin_code: CASHIER_PIN }, from('10.9.0.3'))).status,
        200,
      );
    }
    await wrongLogins('10.9.0.3', 1);
    await assertRefused(
      await command(server, 'verify_pin', { pin_code: CASHIER_PIN }, from('10.9.0.3')),
    );
  });

  test('a login without its PIN argument counts as a failure', async () => {
    for (let i = 0; i < 10; i++) {
      const answer = await command(server, 'verify_pin', undefined, from('10.9.0.4'));
      assert.equal(answer.status, 400);
    }
    await assertRefused(
      await command(server, 'verify_pin', { pin_code: WAITER_PIN }, from('10.9.0.4')),
    );
  });

  test('wrong manager PINs count, other failures of the same call do not', async () => {
    const address = '10.9.0.5';
    const { cookie } = await login(server, WAITER_PIN, from(address));
    const session = { ...from(address), cookie };
    const floor = await command(server, 'get_zones_with_tables', {}, session);
    assert.equal(floor.status, 200, floor.text);
    const tableId = floor.body.flatMap((zone) => zone.tables)[0].id;
    const order = await command(server, 'open_or_get_order', { table_id: tableId }, session);
    assert.equal(order.status, 200, order.text);
    // A discount needs something to discount: the first product that adds plainly.
    const menu = await command(server, 'get_menu', {}, session);
    let added = false;
    for (const product of menu.body.flatMap((category) => category.products)) {
      const line = { order_id: order.body.order.id, product_id: product.id, quantity: 2 };
      if ((await command(server, 'add_order_item', line, session)).status === 200) {
        added = true;
        break;
      }
    }
    assert.ok(added, 'no product could be added');
    const discount = (amount, pin) =>
      command(
        server,
        'apply_discount',
        {
          order_id: order.body.order.id,
          discount_kurus: amount,
          reason: 'deneme',
          manager_pin: pin,
        },
        session,
      );

    for (let i = 0; i < 5; i++) {
      const wrong = await discount(100, '0000');
      assert.equal(wrong.status, 400);
      assert.ok(wrong.body.error.includes('PIN'), wrong.body.error);
    }
    // The right manager PIN with a refused amount: the failure is not about the PIN.
    for (let i = 0; i < 5; i++) {
      const refused = await discount(-100, ADMIN_PIN);
      assert.equal(refused.status, 400);
      assert.ok(!refused.body.error.includes('PIN'), refused.body.error);
    }
    // A blank or non-text manager PIN bears no PIN at all.
    for (const pin of ['   ', 1234]) {
      for (let i = 0; i < 3; i++) assert.equal((await discount(100, pin)).status, 400);
    }
    await wrongLogins(address, 4);
    assert.equal(
      (await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from(address))).status,
      200,
    );
    assert.equal((await discount(100, '0000')).status, 400);

    await assertRefused(await discount(100, '0000'));
    await assertRefused(await discount(100, ADMIN_PIN));
    await assertRefused(
      await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from(address)),
    );
    // Calls that bear no PIN go on under the session.
    assert.equal(
      (await command(server, 'get_order', { order_id: order.body.order.id }, session)).status,
      200,
    );
    assert.equal((await discount(-100, '   ')).status, 400);
  });

  test('session and binding refusals never reach the limiter', async () => {
    const address = '10.9.0.6';
    const waiter = await login(server, WAITER_PIN, from(address));
    const cashier = await login(server, CASHIER_PIN, from(address));
    for (let i = 0; i < 12; i++) {
      const noSession = await command(
        server,
        'apply_discount',
        { manager_pin: '0000' },
        from(address),
      );
      assert.equal(noSession.status, 401);
      const mismatch = await command(
        server,
        'apply_discount',
        { manager_pin: '0000', staff_id: cashier.answer.body.id },
        { ...from(address), cookie: waiter.cookie },
      );
      assert.equal(mismatch.status, 400);
    }
    assert.equal(
      (await command(server, 'verify_pin', { pin_code: ADMIN_PIN }, from(address))).status,
      200,
    );
  });

  test('a peer on the network is counted under its own address whatever it sends', async (t) => {
    const status = await get(server, '/api/status');
    const lanUrl = status.body.urls.find((url) => !url.includes('127.0.0.1'));
    if (!lanUrl) {
      t.skip('this machine has no LAN address');
      return;
    }
    await wrongLogins('10.9.0.7', 10);
    const answer = await fetch(`${lanUrl}/api/command`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-real-ip': '10.9.0.7' },
      body: JSON.stringify({ cmd: 'verify_pin', args: { pin_code: ADMIN_PIN } }),
    });
    assert.equal(answer.status, 200);
  });
});

describe('cookies behind the proxy', () => {
  test('the login cookie is Secure, the clearing cookie never is', async () => {
    const { setCookie } = await login(server, ADMIN_PIN, from('10.9.0.8'));
    assert.match(
      setCookie,
      /^zelvorin_session=[0-9a-f]{64}; Path=\/; HttpOnly; SameSite=Lax; Secure$/,
    );
    const out = await post(server, '/api/logout', '');
    assert.equal(
      out.headers.get('set-cookie'),
      'zelvorin_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0',
    );
  });
});
