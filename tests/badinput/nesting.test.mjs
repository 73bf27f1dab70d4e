// Bodies nested far deeper than any page would send, with and without a session: each gets an
// answer of the command endpoint's own kinds, and the program goes on serving. A value nested a
// few hundred thousand levels deep is within the body limit, and anything that walks it by
// recursion (copying it, writing it out) runs out of stack and takes the whole program down,
// whoever sent it; the login gate comes after the body is read, so no session is needed for that.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { ADMIN_PIN, get, login, post, startServer } from '../lan_http/harness.mjs';

const BODY_LIMIT = 1_048_576;

let server;
let cookie;
before(async () => {
  server = await startServer();
  ({ cookie } = await login(server, ADMIN_PIN));
});
after(async () => {
  await server?.stop();
});

const arrays = (depth) => `${'['.repeat(depth)}1${']'.repeat(depth)}`;
const objects = (depth) => `${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}`;

// [what, body, with the session]
const CASES = [
  [
    'arguments as nested arrays, no session',
    (d) => `{"cmd":"get_menu","args":${arrays(d)}}`,
    false,
  ],
  ['arguments as nested arrays, logged in', (d) => `{"cmd":"get_menu","args":${arrays(d)}}`, true],
  [
    'a nested value among the arguments',
    (d) => `{"cmd":"get_order","args":{"order_id":1,"note":${arrays(d)}}}`,
    true,
  ],
  [
    'nested objects as staff_id',
    (d) => `{"cmd":"get_order","args":{"order_id":1,"staff_id":${objects(d)}}}`,
    true,
  ],
  [
    'a nested module payload',
    (d) => `{"cmd":"module","args":{"action":"settings","payload":${objects(d)}}}`,
    true,
  ],
  ['the two-element form, no session', (d) => `["get_lan_status",${arrays(d)}]`, false],
];

// Deep enough for any recursion to overflow a thread's stack, and still under the body limit.
const DEPTHS = [100, 5_000, 150_000, 400_000];

test('deeply nested bodies are answered and the program keeps serving', async () => {
  for (const [what, make, withSession] of CASES) {
    for (const depth of DEPTHS) {
      const body = make(depth);
      if (body.length > BODY_LIMIT) continue;
      const label = `${what}, depth ${depth}`;
      let answer;
      try {
        answer = await post(server, '/api/command', body, {
          headers: { 'content-type': 'application/json', ...(withSession ? { cookie } : {}) },
        });
      } catch (error) {
        assert.fail(`${label}: no answer (${error.cause?.code ?? error.message})`);
      }
      assert.ok([200, 400, 401, 422].includes(answer.status), `${label}: status ${answer.status}`);
      if (answer.status !== 200 && answer.body === undefined) {
        // The body reader's own refusals are plain text with their fixed beginnings.
        assert.match(answer.text, /^Failed to (parse|deserialize)/, label);
      } else if (answer.status !== 200) {
        assert.equal(typeof answer.body.error, 'string', label);
        assert.notEqual(answer.body.error.trim(), '', label);
      }
      const health = await get(server, '/api/health');
      assert.deepEqual(
        health.body,
        { ok: true, service: 'zelvorin' },
        `${label}: health afterwards`,
      );
    }
  }
});
