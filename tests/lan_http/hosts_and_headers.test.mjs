// Foreign hosts and pages of other sites against the real program, and the headers of its
// answers: a request for a name the café's network does not give this machine is refused with
// 421 before anything else, a post whose Origin names another host with 403 (a login from such a
// page gets no session), GET /api/health answers whatever it carries, the names listed in
// ZELVORIN_LAN_HOSTS are served, and behind the trusted proxy the forwarded host is the one
// checked. Pages carry the content policy and the referrer rule, every answer nosniff, the API's
// answers no-store and the photos their own caching rule.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { ADMIN_PIN, command, login, moduleOk, startServer } from './harness.mjs';

const UNKNOWN_HOST = 'bilinmeyen sunucu adı';
const FOREIGN_ORIGIN = 'başka bir siteden gelen istek reddedildi';
const LISTED = 'kafe.zelvorin.test';
const POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; " +
  "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; " +
  "form-action 'self'; frame-ancestors 'none'";
const JSON_TYPE = 'application/json';

// One request with exactly the headers given (Host included), from the loopback source address.
function send(server, { method = 'GET', path = '/', headers = {}, body, from = '127.0.0.1' }) {
  return new Promise((resolve, reject) => {
    const request = http.request(
      {
        host: '127.0.0.1',
        port: server.port,
        localAddress: from,
        method,
        path,
        headers: { host: `127.0.0.1:${server.port}`, ...headers },
        agent: false,
      },
      (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => (text += chunk));
        response.on('end', () => {
          let parsed;
          try {
            parsed = JSON.parse(text);
          } catch {
            parsed = undefined;
          }
          resolve({ status: response.statusCode, headers: response.headers, text, body: parsed });
        });
      },
    );
    request.on('error', reject);
    request.end(body);
  });
}

const commandBody = (cmd, args = {}) => JSON.stringify({ cmd, args });

describe('a server that knows its names', () => {
  let server;
  let cookie;
  let token;
  let product;

  before(async () => {
    server = await startServer({ env: { ZELVORIN_LAN_HOSTS: ` ${LISTED} , menu.example:443` } });
    ({ cookie } = await login(server, ADMIN_PIN));
    const module = (action, payload) => moduleOk(server, cookie, action, payload);
    const settings = await module('settings');
    await module('save_settings', { ...settings, qr_menu: true, qr_ordering: true });
    token = (await module('qr_tables'))[0].token;
    const menu = await command(server, 'get_menu', {}, { cookie });
    product = menu.body[0].products[0].id;
    await module('save_image', {
      product_id: product,
      image: 'data:image/jpeg;base64,/9j/4AAQAA==',
    });
  });
  after(() => server?.stop());

  test('answers its own names and refuses every other with 421 before anything else', async () => {
    // [what, request, status, error]
    const cases = [
      ['the address', { headers: { host: `127.0.0.1:${server.port}` } }, 200],
      ['IPv6 loopback', { headers: { host: `[::1]:${server.port}` } }, 200],
      ['a bare name', { headers: { host: 'kasa' } }, 200],
      ['a .local name', { headers: { host: 'kafe.local:8788' } }, 200],
      ['a .home.arpa name', { headers: { host: 'tablet.home.arpa' } }, 200],
      ['a listed name', { headers: { host: `${LISTED}:${server.port}` } }, 200],
      ['a listed name in capitals', { headers: { host: LISTED.toUpperCase() } }, 200],
      ['the other listed name, whatever port', { headers: { host: 'menu.example:8788' } }, 200],
      ['a foreign name', { headers: { host: 'attacker.example' } }, 421, UNKNOWN_HOST],
      ['a name under a listed one', { headers: { host: `x.${LISTED}` } }, 421, UNKNOWN_HOST],
      ['a foreign page', { path: '/qr/abc', headers: { host: 'attacker.example' } }, 421],
      [
        'a foreign name with the wrong method',
        { path: '/api/command', headers: { host: 'attacker.example' } },
        421,
        UNKNOWN_HOST,
      ],
      [
        'a foreign name with a body of the wrong type',
        {
          method: 'POST',
          path: '/api/command',
          headers: { host: 'attacker.example', 'content-type': 'text/plain' },
          body: commandBody('get_menu'),
        },
        421,
        UNKNOWN_HOST,
      ],
      ['health for any name', { path: '/api/health', headers: { host: 'attacker.example' } }, 200],
    ];
    for (const [what, request, status, error] of cases) {
      const answer = await send(server, { path: '/api/status', ...request });
      assert.equal(answer.status, status, `${what}: ${answer.text}`);
      if (error) assert.deepEqual(answer.body, { error }, what);
    }
  });

  test('refuses a post from another site with 403, before its body is looked at', async () => {
    const big = 'x'.repeat(2 * 1024 * 1024);
    const json = { 'content-type': JSON_TYPE };
    // [what, request, status]
    const cases = [
      [
        'a login from another site',
        {
          headers: { ...json, origin: 'http://attacker.example' },
          body: commandBody('verify_pin', { pin_code: ADMIN_PIN }),
        },
        403,
      ],
      [
        'a text form from another site',
        {
          headers: { 'content-type': 'text/plain', origin: 'http://attacker.example' },
          body: commandBody('get_menu'),
        },
        403,
      ],
      [
        'a body over the limit from another site',
        { headers: { ...json, origin: 'http://attacker.example' }, body: big },
        403,
      ],
      [
        "a guest's request from a sandboxed page",
        {
          path: `/api/qr/${token}`,
          headers: { ...json, origin: 'null' },
          body: '{"kind":"WAITER"}',
        },
        403,
      ],
      [
        'a basket from another served name',
        {
          path: '/api/kiosk/abc',
          headers: { ...json, origin: 'http://kafe.local' },
          body: '{"items":[]}',
        },
        403,
      ],
      [
        'a login from its own page on another port',
        {
          headers: { ...json, origin: 'http://127.0.0.1:5173' },
          body: commandBody('verify_pin', { pin_code: ADMIN_PIN }),
        },
        200,
      ],
      [
        'a login from a page of the listed name',
        {
          headers: { ...json, host: `${LISTED}:${server.port}`, origin: `http://${LISTED}` },
          body: commandBody('verify_pin', { pin_code: ADMIN_PIN }),
        },
        200,
      ],
      [
        'a text form from its own page meets the JSON rule',
        {
          headers: { 'content-type': 'text/plain', origin: `http://127.0.0.1:${server.port}` },
          body: commandBody('get_menu'),
        },
        415,
      ],
      [
        'a body over the limit from its own page',
        { headers: { ...json, origin: `http://127.0.0.1:${server.port}` }, body: big },
        413,
      ],
    ];
    for (const [what, request, status] of cases) {
      const answer = await send(server, { method: 'POST', path: '/api/command', ...request });
      assert.equal(answer.status, status, `${what}: ${answer.text.slice(0, 200)}`);
      if (status === 403) {
        assert.deepEqual(answer.body, { error: FOREIGN_ORIGIN }, what);
        assert.equal(answer.headers['set-cookie'], undefined, what);
      }
    }
    // A foreign Host comes first, and health answers a post of another site too (with its 405).
    const both = await send(server, {
      method: 'POST',
      path: '/api/command',
      headers: { host: 'attacker.example', origin: 'http://attacker.example' },
      body: '{}',
    });
    assert.equal(both.status, 421);
    const health = await send(server, {
      method: 'POST',
      path: '/api/health',
      headers: { host: 'attacker.example', origin: 'http://attacker.example' },
    });
    assert.equal(health.status, 405);
  });

  test('every answer carries its headers', async () => {
    // [what, request, a page, Cache-Control]
    const cases = [
      ['the staff application', {}, true, 'no-cache'],
      ['a guest page', { path: `/qr/${token}` }, true, 'no-cache'],
      ['health', { path: '/api/health' }, false, 'no-store'],
      ['the status', { path: '/api/status' }, false, 'no-store'],
      [
        'a command',
        {
          method: 'POST',
          path: '/api/command',
          headers: { 'content-type': JSON_TYPE, cookie },
          body: commandBody('get_menu'),
        },
        false,
        'no-store',
      ],
      [
        'a refused command',
        {
          method: 'POST',
          path: '/api/command',
          headers: { 'content-type': JSON_TYPE },
          body: commandBody('get_menu'),
        },
        false,
        'no-store',
      ],
      ['the guest menu', { path: `/api/qr/${token}` }, false, 'no-store'],
      [
        'a guest request',
        {
          method: 'POST',
          path: `/api/qr/${token}`,
          headers: { 'content-type': JSON_TYPE },
          body: '{"kind":"WAITER"}',
        },
        false,
        'no-store',
      ],
      ['the kiosk', { path: '/api/kiosk/abc' }, false, 'no-store'],
      ['a photo', { path: `/api/img/${product}` }, false, 'public, max-age=300'],
      ['a missing photo', { path: '/api/img/987654' }, false, 'no-store'],
      ['a foreign host', { headers: { host: 'attacker.example' } }, false, 'no-store'],
    ];
    for (const [what, request, page, cache] of cases) {
      const answer = await send(server, request);
      assert.ok(answer.status < 500, `${what}: ${answer.status}`);
      assert.equal(answer.headers['x-content-type-options'], 'nosniff', what);
      assert.equal(answer.headers['content-security-policy'], page ? POLICY : undefined, what);
      assert.equal(answer.headers['referrer-policy'], page ? 'no-referrer' : undefined, what);
      assert.equal(answer.headers['cache-control'], cache, what);
    }
  });
});

describe('behind the trusted proxy', () => {
  let server;

  before(async () => {
    server = await startServer({
      env: { ZELVORIN_TRUST_PROXY: '1', ZELVORIN_LAN_HOSTS: LISTED },
    });
  });
  after(() => server?.stop());

  test('the forwarded host is checked and the Origin compared with it', async () => {
    const login = commandBody('verify_pin', { pin_code: ADMIN_PIN });
    const json = { 'content-type': JSON_TYPE };
    // [what, request, status]
    const cases = [
      ['a foreign forwarded host', { headers: { 'x-forwarded-host': 'attacker.example' } }, 421],
      [
        'a foreign first entry',
        { headers: { 'x-forwarded-host': `attacker.example, ${LISTED}` } },
        421,
      ],
      ['the listed name forwarded', { headers: { 'x-forwarded-host': `${LISTED}:443` } }, 200],
      [
        "a login from the proxy's page",
        {
          method: 'POST',
          path: '/api/command',
          headers: { ...json, 'x-forwarded-host': LISTED, origin: `https://${LISTED}` },
          body: login,
        },
        200,
      ],
      [
        "a login from the proxy's own address",
        {
          method: 'POST',
          path: '/api/command',
          headers: { ...json, 'x-forwarded-host': LISTED, origin: 'http://127.0.0.1' },
          body: login,
        },
        403,
      ],
      [
        'a login through another loopback address of the machine',
        {
          method: 'POST',
          path: '/api/command',
          from: '127.0.0.9',
          headers: { ...json, 'x-forwarded-host': 'attacker.example', origin: 'http://127.0.0.1' },
          body: login,
        },
        421,
      ],
    ];
    for (const [what, request, status] of cases) {
      const answer = await send(server, { path: '/api/status', ...request });
      assert.equal(answer.status, status, `${what}: ${answer.text}`);
    }
  });
});
