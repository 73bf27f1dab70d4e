// The public pages stay on their side of the counter, against the real program: a table's QR token
// reads that table's guest menu and posts that table's requests and nothing else; a kiosk key runs
// the kiosk and nothing else; and a page of another origin, in a browser where a tablet is logged
// in, cannot run a staff command with the tablet's cookie, neither from another site (the cookie
// is not sent with its requests, and its posts are refused for their Origin) nor from another port
// of the same host (the command endpoint takes only JSON, which a page of another origin cannot
// post without the server's consent). No refused attempt writes anything to the database file.
// The server's pages run under its content-security policy without a single violation, and the
// policy refuses what a page would add inline.

import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { FileReader, countChanges, sqliteAvailable } from '../badinput/file_reader.mjs';
import {
  ADMIN_PIN,
  command,
  get,
  login,
  moduleOk,
  post,
  startServer,
} from '../lan_http/harness.mjs';
import { findChromium, loadPlaywright, watchContentPolicy } from './lib/browser.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const JSON_TYPE = { 'content-type': 'application/json' };

let server;
let cookie;
let reader;
let keys;
let tokens;
let tables;

function moduleAction(action, payload) {
  return moduleOk(server, cookie, action, payload);
}

// Runs the attempt and fails when it changed the file: a row count or the data version.
async function writesNothing(what, attempt) {
  const before = await reader.look();
  const result = await attempt();
  const now = await reader.look();
  assert.deepEqual(countChanges(before.rows, now.rows), [], `${what} changed row counts`);
  assert.equal(now.version, before.version, `${what} committed a change`);
  return result;
}

// Every key of the value, at any depth.
function keysOf(value, found = new Set()) {
  if (Array.isArray(value)) for (const item of value) keysOf(item, found);
  else if (value && typeof value === 'object') {
    for (const [key, item] of Object.entries(value)) {
      found.add(key);
      keysOf(item, found);
    }
  }
  return found;
}

// Names that belong to staff data and never to a menu a guest or a kiosk is shown.
const STAFF_KEY = /pin|hash|token|_key$|^key$|staff|cost|stock|session|audit|order_id|customer/i;

before(async () => {
  assert.ok(sqliteAvailable(), 'the sqlite3 program is needed to read the file');
  server = await startServer();
  ({ cookie } = await login(server, ADMIN_PIN));
  const current = await moduleAction('settings');
  keys = await moduleAction('save_settings', {
    ...current,
    qr_menu: true,
    qr_ordering: true,
    feedback: true,
    kiosk: true,
    display: true,
    queue: true,
  });
  keys = { ...keys, ...(await moduleAction('renew_key', { key: 'platform_key' })) };
  const rows = await moduleAction('qr_tables');
  tables = rows.slice(0, 2);
  tokens = tables.map((row) => row.token);
  reader = new FileReader(path.join(server.root, 'data', 'com.zelvorin.app', 'zelvorin.db'));
});
after(async () => {
  reader?.close();
  await server?.stop();
});

describe('a table token', () => {
  test("reads its own table's guest menu and no staff data", async () => {
    for (const [index, token] of tokens.entries()) {
      const menu = await writesNothing('the guest menu', () => get(server, `/api/qr/${token}`));
      assert.equal(menu.status, 200, menu.text);
      assert.equal(menu.body.table_name, tables[index].name);
      const staffKeys = [...keysOf(menu.body)].filter((key) => STAFF_KEY.test(key));
      assert.deepEqual(staffKeys, [], 'keys of staff data in the guest menu');
      for (const secret of [
        ...tokens,
        keys.kiosk_key,
        keys.display_key,
        keys.queue_key,
        keys.platform_key,
      ])
        assert.ok(!menu.text.includes(secret), 'a token or device key in the guest menu');
    }
  });

  test("posts its own table's requests and ratings only", async () => {
    const answer = await post(server, `/api/qr/${tokens[0]}`, JSON.stringify({ kind: 'WAITER' }), {
      headers: JSON_TYPE,
    });
    assert.equal(answer.status, 200, answer.text);
    const waiting = await moduleAction('qr_requests');
    assert.deepEqual(
      waiting.map((request) => request.table_id),
      [tables[0].table_id],
    );
    const rating = await post(
      server,
      `/api/qr/${tokens[1]}/feedback`,
      JSON.stringify({ rating: 5, comment: 'güzel' }),
      { headers: JSON_TYPE },
    );
    assert.equal(rating.status, 200, rating.text);
    const summary = await moduleAction('feedback');
    assert.deepEqual(
      summary.rows.map((row) => row.table_name),
      [tables[1].name],
    );
  });
});

// [what, method, route, headers, the status and the error text]
function otherDoors(value, label) {
  const feedHeader = { ...JSON_TYPE, 'x-zelvorin-key': value };
  return [
    [`${label} as a table token`, 'GET', `/api/qr/${value}`, {}, 400, 'QR kod geçersiz'],
    [
      `${label} posting a guest request`,
      'POST',
      `/api/qr/${value}`,
      JSON_TYPE,
      400,
      'QR kod geçersiz',
    ],
    [`${label} as the kiosk key`, 'GET', `/api/kiosk/${value}`, {}, 400, 'kiosk kapalı'],
    [`${label} posting a basket`, 'POST', `/api/kiosk/${value}`, JSON_TYPE, 400, 'kiosk kapalı'],
    [`${label} as the display key`, 'GET', `/api/ekran/${value}`, {}, 400, 'ekran bulunamadı'],
    [`${label} as the board key`, 'GET', `/api/sira/${value}`, {}, 400, 'ekran bulunamadı'],
    [
      `${label} as the caller feed key`,
      'POST',
      '/api/caller',
      feedHeader,
      400,
      'bağlantı anahtarı geçersiz',
    ],
    [
      `${label} as the platform key`,
      'POST',
      '/api/platform-order',
      feedHeader,
      400,
      'platform anahtarı geçersiz',
    ],
    [
      `${label} as a session`,
      'POST',
      '/api/command',
      { ...JSON_TYPE, cookie: `zelvorin_session=${value}` },
      401,
      'önce PIN ile giriş yap',
    ],
  ];
}

const BODIES = {
  '/api/qr': { kind: 'WAITER' },
  '/api/kiosk': { items: [{ product_id: 1, quantity: 1 }] },
  '/api/caller': { phone: '05321234567' },
  '/api/platform-order': { channel: 'GETIR', external_no: 'X-1', name: 'A', items: [] },
  '/api/command': { cmd: 'create_takeaway_order', args: { customer_label: 'dışarıdan' } },
};

async function knock(method, route, headers) {
  if (method === 'GET') return get(server, route, { headers });
  const body = Object.entries(BODIES).find(([start]) => route.startsWith(start))[1];
  return post(server, route, JSON.stringify(body), { headers });
}

describe('a public key opens its own door only', () => {
  test('a table token', async () => {
    const doors = otherDoors(tokens[0], 'a table token').filter(
      ([what]) => !what.includes('as a table token') && !what.includes('guest request'),
    );
    for (const [what, method, route, headers, status, error] of doors) {
      const answer = await writesNothing(what, () => knock(method, route, headers));
      assert.equal(answer.status, status, `${what}: ${answer.text}`);
      assert.deepEqual(answer.body, { error }, what);
    }
  });

  test('the kiosk key runs the kiosk and nothing else', async () => {
    const menu = await writesNothing('the kiosk menu', () =>
      get(server, `/api/kiosk/${keys.kiosk_key}`),
    );
    assert.equal(menu.status, 200, menu.text);
    assert.deepEqual(
      [...keysOf(menu.body)].filter((key) => STAFF_KEY.test(key)),
      [],
      'keys of staff data in the kiosk menu',
    );
    const doors = otherDoors(keys.kiosk_key, 'the kiosk key').filter(
      ([what]) => !what.includes('kiosk key') && !what.includes('basket'),
    );
    for (const [what, method, route, headers, status, error] of doors) {
      const answer = await writesNothing(what, () => knock(method, route, headers));
      assert.equal(answer.status, status, `${what}: ${answer.text}`);
      assert.deepEqual(answer.body, { error }, what);
    }
  });

  test('the other device keys do not run the kiosk', async () => {
    for (const [label, value] of [
      ['the display key', keys.display_key],
      ['the board key', keys.queue_key],
      ['the platform key', keys.platform_key],
    ]) {
      for (const [what, method, route, headers, status, error] of otherDoors(value, label).filter(
        ([what]) => what.includes('kiosk key') || what.includes('basket'),
      )) {
        const answer = await writesNothing(what, () => knock(method, route, headers));
        assert.equal(answer.status, status, `${what}: ${answer.text}`);
        assert.deepEqual(answer.body, { error }, what);
      }
    }
  });
});

// A page of another origin: served by this test on a loopback port of its own.
function startOtherOrigin() {
  const page = '<!doctype html><title>başka bir site</title><body></body>';
  const listener = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(page);
  });
  return new Promise((resolve) => {
    listener.listen(0, '127.0.0.1', () =>
      resolve({
        port: listener.address().port,
        close: () => new Promise((closed) => listener.close(closed)),
      }),
    );
  });
}

describe('a page of another origin in a browser where a tablet is logged in', () => {
  let playwright;
  let browser;
  let context;
  let other;
  let policy;

  before(async () => {
    playwright = await loadPlaywright(repo);
    browser = await playwright.chromium.launch({
      executablePath: findChromium(process.env.ZELVORIN_CHROMIUM),
      headless: true,
      args: [
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-sync',
      ],
    });
    policy = watchContentPolicy(browser);
    context = await browser.newContext();
    other = await startOtherOrigin();
  });
  after(async () => {
    await context?.close();
    await browser?.close();
    await other?.close();
  });

  test('the pages run under the policy, which refuses inline scripts and styles', async () => {
    const page = await context.newPage();
    await page.goto(`${server.base}/`);
    await page.locator('#root *').first().waitFor({ timeout: 20_000 });
    await page.goto(`${server.base}/qr/${tokens[0]}`);
    await page.locator('#root *').first().waitFor({ timeout: 20_000 });
    policy.assertNone('the staff application and the QR page');
    // What a page would add inline is refused, and the watch sees it.
    const ran = await page.evaluate(async () => {
      window.__inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.append(script);
      document.body.setAttribute('style', 'outline: 1px solid red');
      await new Promise((resolve) => setTimeout(resolve, 200));
      return window.__inlineRan;
    });
    assert.equal(ran, false, 'an inline script ran under the policy');
    const seen = policy.take();
    assert.ok(
      seen.some((line) => line.includes('script-src')),
      `no script-src violation seen: ${seen}`,
    );
    assert.ok(
      seen.some((line) => line.includes('style-src')),
      `no style-src violation seen: ${seen}`,
    );
    await page.close();
  });

  test("cannot run a staff command with the tablet's cookie", async () => {
    const tablet = await context.newPage();
    await tablet.goto(`${server.base}/`);
    const order = { cmd: 'create_takeaway_order', args: { customer_label: 'tablet' } };
    const run = (body) =>
      tablet.evaluate(async (text) => {
        const answer = await fetch('/api/command', {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: text,
        });
        return answer.status;
      }, JSON.stringify(body));
    assert.equal(await run({ cmd: 'verify_pin', args: { pin_code: ADMIN_PIN } }), 200);
    const [session] = await context.cookies(server.base);
    assert.equal(session?.name, 'zelvorin_session');
    assert.equal(session.sameSite, 'Lax');
    assert.equal(session.httpOnly, true);
    // The tablet itself runs the command, and the look into the file sees it.
    const before = await reader.look();
    assert.equal(await run(order), 200);
    const after = await reader.look();
    assert.equal(
      after.rows.orders,
      before.rows.orders + 1,
      "the tablet's own command wrote no order",
    );

    const command = JSON.stringify({
      cmd: 'create_takeaway_order',
      args: { customer_label: 'saldırı' },
    });
    const target = `${server.base}/api/command`;
    // Another site (localhost is not the tablet's 127.0.0.1): its forms are refused for their
    // Origin before anything else is looked at. Another port of the same host is the same host to
    // the Origin check (the port is never compared), and meets the JSON rule.
    for (const [origin, formStatus] of [
      [`http://localhost:${other.port}`, 403],
      [`http://127.0.0.1:${other.port}`, 415],
    ]) {
      const page = await context.newPage();
      await page.goto(`${origin}/`);
      const fetched = await writesNothing(`fetches from ${origin}`, () =>
        page.evaluate(
          async ({ url, text }) => {
            const outcome = async (request) => {
              try {
                const answer = await request();
                return answer.type === 'opaque' ? 'opaque' : `status ${answer.status}`;
              } catch (error) {
                return `refused: ${error.name}`;
              }
            };
            return {
              json: await outcome(() =>
                fetch(url, {
                  method: 'POST',
                  credentials: 'include',
                  headers: { 'content-type': 'application/json' },
                  body: text,
                }),
              ),
              plain: await outcome(() =>
                fetch(url, { method: 'POST', mode: 'no-cors', credentials: 'include', body: text }),
              ),
            };
          },
          { url: target, text: command },
        ),
      );
      // The JSON post needs the server's consent, which it never gives: the browser refuses it.
      assert.equal(fetched.json, 'refused: TypeError', `${origin}: ${fetched.json}`);
      assert.equal(fetched.plain, 'opaque', `${origin}: ${fetched.plain}`);

      // Forms a page can post without any consent: an ordinary one, and one whose text/plain body
      // reads as the command's JSON.
      for (const enctype of ['application/x-www-form-urlencoded', 'text/plain']) {
        await page.goto(`${origin}/`);
        const response = await writesNothing(`a ${enctype} form from ${origin}`, async () => {
          const [navigation] = await Promise.all([
            page.waitForNavigation(),
            page.evaluate(
              ({ url, type, text }) => {
                const form = document.createElement('form');
                form.method = 'POST';
                form.action = url;
                form.enctype = type;
                const input = document.createElement('input');
                input.name = text.slice(0, -2) + ',"x":"';
                input.value = '"}}';
                form.append(input);
                document.body.append(form);
                form.submit();
              },
              { url: target, type: enctype, text: command },
            ),
          ]);
          return navigation;
        });
        assert.equal(response.status(), formStatus, `${enctype} from ${origin}`);
      }
      await page.close();
    }
    // The tablet is still logged in: nothing above ended its session.
    assert.equal(await run({ cmd: 'get_menu', args: {} }), 200);
    policy.assertNone('the tablet and the other pages');
  });
});
