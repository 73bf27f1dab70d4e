// The LAN server seen from a browser on the network: the open routes, the login with its cookie,
// what a session admits and refuses, logout, the body refusals and the static files.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  ADMIN_PIN,
  CASHIER_PIN,
  LOGIN_FIRST,
  SECRET_TEXT,
  STAFF_MISMATCH,
  UNKNOWN_COMMAND,
  WAITER_PIN,
  command,
  get,
  login,
  post,
  rawGet,
  rawRequest,
  startServer,
} from './harness.mjs';

const COOKIE_TEXT = /^zelvorin_session=[0-9a-f]{64}; Path=\/; HttpOnly; SameSite=Lax$/;
const LOGOUT_COOKIE = 'zelvorin_session=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0';

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
});

describe('open routes', () => {
  test('health and status answer without a session', async () => {
    const health = await get(server, '/api/health', {
      headers: { cookie: 'zelvorin_session=junk' },
    });
    assert.equal(health.status, 200);
    assert.match(health.headers.get('content-type'), /^application\/json/);
    assert.deepEqual(health.body, { ok: true, service: 'zelvorin' });

    const status = await get(server, '/api/status');
    assert.equal(status.status, 200);
    // The status keeps its declared key order, message null while running.
    assert.deepEqual(Object.keys(status.body), ['running', 'port', 'urls', 'message']);
    assert.equal(status.body.running, true);
    assert.equal(status.body.port, server.port);
    assert.equal(status.body.urls[0], `http://127.0.0.1:${server.port}`);
    assert.equal(status.body.message, null);

    const viaCommand = await command(server, 'get_lan_status', { anything: 1 });
    assert.equal(viaCommand.status, 200);
    assert.equal(viaCommand.text, status.text);
  });

  test('known routes refuse other methods with 405', async () => {
    for (const [method, route] of [
      ['GET', '/api/command'],
      ['POST', '/api/health'],
      ['GET', '/api/logout'],
      ['DELETE', '/api/status'],
    ]) {
      const response = await fetch(server.base + route, { method });
      assert.equal(response.status, 405, `${method} ${route}`);
      assert.equal(await response.text(), '');
    }
  });
});

describe('login and sessions', () => {
  test('commands other than the status need a session', async () => {
    for (const cookie of [
      undefined,
      'zelvorin_session=',
      'zelvorin_session=' + 'a'.repeat(64),
      'other=1',
    ]) {
      const answer = await command(server, 'get_menu', {}, { cookie });
      assert.equal(answer.status, 401, String(cookie));
      assert.deepEqual(answer.body, { error: LOGIN_FIRST });
    }
  });

  test('a good PIN answers the member and sets the session cookie', async () => {
    const { answer, setCookie, cookie } = await login(server, ADMIN_PIN);
    assert.equal(answer.body.role, 'ADMIN');
    assert.equal(typeof answer.body.id, 'number');
    assert.ok('default_pins' in answer.body);
    assert.ok(!answer.text.includes(ADMIN_PIN), 'the answer never carries the PIN');
    assert.match(setCookie, COOKIE_TEXT);

    const menu = await command(server, 'get_menu', {}, { cookie: `theme=dark; ${cookie}` });
    assert.equal(menu.status, 200, menu.text);

    // Every login is a session of its own.
    const second = await login(server, ` ${ADMIN_PIN}\t`);
    assert.notEqual(second.cookie, cookie);
    assert.equal((await command(server, 'get_menu', {}, { cookie })).status, 200);
  });

  test('a wrong or malformed PIN is refused without a cookie', async () => {
    for (const [args, error] of [
      [{ pin_code: '0000' }, 'PIN hatalı'],
      [{ pin_code: '12a4' }, 'PIN 4 haneli sayı olmalı'],
    ]) {
      const answer = await command(server, 'verify_pin', args);
      assert.equal(answer.status, 400);
      assert.deepEqual(answer.body, { error });
      assert.equal(answer.headers.get('set-cookie'), null);
    }
  });

  test('commands run as the session member and no other', async () => {
    const waiter = await login(server, WAITER_PIN);
    const waiterId = waiter.answer.body.id;
    const cashier = await login(server, CASHIER_PIN);

    for (const staffId of [cashier.answer.body.id, String(waiterId), waiterId + 0.5, true]) {
      const answer = await command(
        server,
        'get_zones_with_tables',
        { staff_id: staffId },
        { cookie: waiter.cookie },
      );
      assert.equal(answer.status, 400, JSON.stringify(staffId));
      assert.deepEqual(answer.body, { error: STAFF_MISMATCH });
    }
    for (const args of [{ staff_id: waiterId }, { staff_id: null }, {}, undefined, null]) {
      const answer = await command(server, 'get_zones_with_tables', args, {
        cookie: waiter.cookie,
      });
      assert.equal(answer.status, 200, JSON.stringify(args));
    }
    const arrayArgs = await command(server, 'get_zones_with_tables', [1], {
      cookie: waiter.cookie,
    });
    assert.deepEqual(arrayArgs.body, { error: 'komut argümanı geçersiz' });

    // The rights of the command follow the session's member: a waiter may not read the staff list
    // even when he names no one.
    const list = await command(server, 'get_staff_list', {}, { cookie: waiter.cookie });
    assert.equal(list.status, 400);
    const asCashier = await command(server, 'get_staff_list', {}, { cookie: cashier.cookie });
    assert.equal(asCashier.status, 400);
  });

  test('unknown and desktop-only commands are refused by name', async () => {
    const { cookie } = await login(server, ADMIN_PIN);
    for (const cmd of ['no_such_command', 'save_text_file', 'save_period_csv', 'GET_MENU', '']) {
      const answer = await command(server, cmd, {}, { cookie });
      assert.equal(answer.status, 400, cmd);
      assert.deepEqual(answer.body, { error: UNKNOWN_COMMAND });
    }
    // Without a session the name is never looked at.
    assert.equal((await command(server, 'no_such_command', {})).status, 401);
  });

  test('logout ends that session only and always clears the cookie', async () => {
    const first = await login(server, CASHIER_PIN);
    const second = await login(server, CASHIER_PIN);
    const out = await post(server, '/api/logout', '', { headers: { cookie: first.cookie } });
    assert.equal(out.status, 200);
    assert.deepEqual(out.body, { ok: true });
    assert.equal(out.headers.get('set-cookie'), LOGOUT_COOKIE);
    assert.equal((await command(server, 'get_menu', {}, { cookie: first.cookie })).status, 401);
    assert.equal((await command(server, 'get_menu', {}, { cookie: second.cookie })).status, 200);

    const again = await post(server, '/api/logout', 'not json at all', {
      headers: { cookie: first.cookie },
    });
    assert.deepEqual([again.status, again.body], [200, { ok: true }]);
    const noCookie = await post(server, '/api/logout', '');
    assert.equal(noCookie.status, 200);
    assert.equal(noCookie.headers.get('set-cookie'), LOGOUT_COOKIE);
  });

  test("a PIN change ends the member's sessions and a new PIN logs in again", async () => {
    const admin = await login(server, ADMIN_PIN);
    const waiterA = await login(server, WAITER_PIN);
    const waiterB = await login(server, WAITER_PIN);
    const waiterId = waiterA.answer.body.id;
    const save = (pin, active = true) =>
      command(
        server,
        'upsert_staff',
        { id: waiterId, name: 'Garson', role: 'WAITER', pin_code: pin, is_active: active },
        { cookie: admin.cookie },
      );

    // Saving without a new PIN keeps the sessions.
    assert.equal((await save('')).status, 200);
    assert.equal((await command(server, 'get_menu', {}, { cookie: waiterA.cookie })).status, 200);

    const changed = await save('4321');
    assert.equal(changed.status, 200, changed.text);
    assert.ok(!changed.text.includes('4321'));
    for (const waiter of [waiterA, waiterB]) {
      const answer = await command(server, 'get_menu', {}, { cookie: waiter.cookie });
      assert.deepEqual([answer.status, answer.body], [401, { error: LOGIN_FIRST }]);
    }
    assert.equal((await command(server, 'get_menu', {}, { cookie: admin.cookie })).status, 200);

    const renewed = await login(server, '4321');
    assert.equal((await command(server, 'get_menu', {}, { cookie: renewed.cookie })).status, 200);

    // Deactivating the member ends his new session as well.
    assert.equal((await save('', false)).status, 200);
    assert.equal((await command(server, 'get_menu', {}, { cookie: renewed.cookie })).status, 401);
    assert.equal((await save(WAITER_PIN, true)).status, 200);
  });
});

describe('request bodies', () => {
  test('the body reader refuses before any session or PIN step', async () => {
    const json = { 'content-type': 'application/json' };
    const cases = [
      [
        'text/plain',
        'text/plain',
        JSON.stringify({ cmd: 'get_lan_status' }),
        415,
        'Expected request with `Content-Type: application/json`',
      ],
      [
        'no type',
        undefined,
        JSON.stringify({ cmd: 'get_lan_status' }),
        415,
        'Expected request with `Content-Type: application/json`',
      ],
      [
        'broken JSON',
        'application/json',
        '{"cmd": "get_lan_status"',
        400,
        'Failed to parse the request body as JSON',
      ],
      [
        'cmd not a string',
        'application/json',
        '{"cmd":1}',
        422,
        'Failed to deserialize the JSON body into the target type',
      ],
      [
        'no cmd',
        'application/json',
        '{"args":{}}',
        422,
        'Failed to deserialize the JSON body into the target type',
      ],
      [
        'repeated key',
        'application/json',
        '{"cmd":"get_lan_status","cmd":"get_menu"}',
        422,
        'Failed to deserialize the JSON body into the target type',
      ],
    ];
    for (const [name, type, body, status, beginning] of cases) {
      const answer = await post(server, '/api/command', body, {
        headers: type ? { 'content-type': type } : {},
      });
      assert.equal(answer.status, status, name);
      assert.ok(answer.text.startsWith(beginning), `${name}: ${answer.text}`);
    }

    // The array form and unknown keys are read as the object form.
    const array = await post(server, '/api/command', '["get_lan_status"]', { headers: json });
    assert.equal(array.status, 200);
    const extra = await post(server, '/api/command', '{"cmd":"get_lan_status","x":[1]}', {
      headers: json,
    });
    assert.equal(extra.status, 200);
  });

  test('a body over 1 MiB is refused with 413, and logout reads none', async () => {
    const limit = 1024 * 1024;
    const big = JSON.stringify({ cmd: 'get_lan_status', args: { fill: 'x'.repeat(2 * limit) } });
    const head = (route, framing) =>
      `POST ${route} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n${framing}\r\n`;

    // Declared by its length (refused on the header alone, before any of it is sent), and sent in
    // chunks with no length given beforehand.
    const declared = await rawRequest(
      server,
      head('/api/command', `Content-Length: ${big.length}\r\nConnection: close\r\n`),
    );
    const chunks = [];
    for (let i = 0; i < big.length; i += 64 * 1024) {
      const piece = big.slice(i, i + 64 * 1024);
      chunks.push(`${piece.length.toString(16)}\r\n${piece}\r\n`);
    }
    const chunked = await rawRequest(
      server,
      head('/api/command', 'Transfer-Encoding: chunked\r\n'),
      ...chunks,
      '0\r\n\r\n',
    );
    for (const [name, answer] of [
      ['length', declared],
      ['chunked', chunked],
    ]) {
      assert.equal(answer.status, 413, name);
      assert.ok(
        answer.body.includes('Failed to buffer the request body'),
        `${name}: ${answer.body}`,
      );
    }

    // A browser sends the whole body before it reads the answer: the refusal must reach it rather
    // than a reset connection.
    const browser = await post(server, '/api/command', big, {
      headers: { 'content-type': 'application/json' },
    });
    assert.equal(browser.status, 413);

    const justUnder = JSON.stringify({
      cmd: 'get_lan_status',
      args: { fill: 'x'.repeat(limit - 60) },
    });
    assert.ok(Buffer.byteLength(justUnder) <= limit);
    const under = await post(server, '/api/command', justUnder, {
      headers: { 'content-type': 'application/json' },
    });
    assert.equal(under.status, 200);

    const logout = await rawRequest(
      server,
      head('/api/logout', `Content-Length: ${big.length}\r\nConnection: close\r\n`),
      big,
    );
    assert.equal(logout.status, 200);
    assert.ok(logout.body.includes('{"ok":true}'), logout.body);
  });
});

describe('static files', () => {
  test('every unknown path is the index page', async () => {
    const index = await get(server, '/index.html');
    assert.equal(index.status, 200);
    assert.match(index.headers.get('content-type'), /^text\/html/);
    for (const route of ['/', '/kiosk/abc', '/qr/xyz', '/api/nothing', '/deep/a/b/c']) {
      const page = await get(server, route);
      assert.equal(page.status, 200, route);
      assert.equal(page.text, index.text, route);
    }
  });

  test('no request leaves the web folder, however it is written', async () => {
    // The index page is the embedded one when the program carries the web build, else the test's
    // web folder's.
    const index = await get(server, '/index.html');
    assert.equal(index.status, 200);
    assert.ok(index.text.length > 0);
    for (const target of [
      '/../secret.txt',
      '/../../secret.txt',
      '/assets/../../secret.txt',
      '/%2e%2e/secret.txt',
      '/%2E%2E/%2e%2e/secret.txt',
      '/..%2fsecret.txt',
      '/%2e%2e%2fsecret.txt',
      '/..%5csecret.txt',
      '/.%2e/secret.txt',
      '//../secret.txt',
      '/../web/secret.txt',
      `/${server.root}/secret.txt`,
      '/../../../../../../etc/passwd',
    ]) {
      const answer = await rawGet(server, target);
      assert.equal(answer.status, 200, target);
      assert.equal(answer.body, index.text, target);
      assert.ok(!answer.body.includes(SECRET_TEXT.trim()), target);
      assert.ok(!answer.body.includes('root:'), target);
    }
  });
});
