// The load run's judgement of an answer: only a listed business rule of the route called, with
// its status and exact text, is an accepted refusal; everything else but 200 is a failure.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TOO_MANY_REQUESTS, judge } from './outcomes.mjs';

const answer = (status, body) => ({
  status,
  body,
  text: body === undefined ? 'Internal Server Error' : JSON.stringify(body),
});

test('answers are judged by route, status and text', () => {
  const cases = [
    // [route, answer, outcome, text]
    ['guest_request', answer(200, { ok: true }), 'ok', ''],
    ['answer_qr', answer(200, null), 'ok', ''],
    ['guest_request', answer(400, { error: TOO_MANY_REQUESTS }), 'refused', TOO_MANY_REQUESTS],
    // The same text from a route whose rule it is not.
    ['feedback', answer(400, { error: TOO_MANY_REQUESTS }), 'failed', TOO_MANY_REQUESTS],
    ['add_payment', answer(400, { error: TOO_MANY_REQUESTS }), 'failed', TOO_MANY_REQUESTS],
    // The rule's text with a status outside the refusal's.
    ['guest_request', answer(429, { error: TOO_MANY_REQUESTS }), 'failed', TOO_MANY_REQUESTS],
    ['guest_request', answer(500, { error: TOO_MANY_REQUESTS }), 'failed', TOO_MANY_REQUESTS],
    // A text that differs by a letter or a space.
    [
      'guest_request',
      answer(400, { error: `${TOO_MANY_REQUESTS} ` }),
      'failed',
      `${TOO_MANY_REQUESTS} `,
    ],
    ['guest_request', answer(400, { error: 'QR kod geçersiz' }), 'failed', 'QR kod geçersiz'],
    [
      'add_order_item',
      answer(401, { error: 'önce PIN ile giriş yap' }),
      'failed',
      'önce PIN ile giriş yap',
    ],
    ['guest_menu', answer(500, undefined), 'failed', 'Internal Server Error'],
  ];
  for (const [route, given, outcome, text] of cases) {
    assert.deepEqual(judge(route, given), { outcome, text }, `${route} ${given.text}`);
  }
});
