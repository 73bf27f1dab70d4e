// The checks of the public-route run catch the faults they are there for: a refused call that
// writes (planted by the run itself between a refusal and its look into the file, once as a new
// row and once as an UPDATE that changes no count), and answers with a status, a content type or a
// text that the routes do not give.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readProgramSurface } from './program_surface.mjs';
import { PLAIN_BEGINNINGS } from './public_bodies.mjs';
import { judgePublic, runPublicRoutes } from './public_routes.mjs';

test('a write after a refused call is reported at that call and nowhere else', async () => {
  const plant = new Set(Array.from({ length: 12 }, (_, i) => 20 + i * 15));
  const lines = [];
  const { failures, planted } = await runPublicRoutes({
    count: 200,
    seed: 3,
    plant,
    log: (line) => lines.push(line),
  });
  // Both kinds of planted write happened: a row (odd) and an UPDATE only (even).
  assert.ok(planted.length >= 4, `only ${planted.length} planted writes: ${lines.join('\n')}`);
  assert.deepEqual(
    [...new Set(failures.map((failure) => failure.index))],
    planted,
    lines.join('\n'),
  );
  for (const failure of failures)
    assert.match(failure.problem, /^a refused call (changed row counts|committed a change)/);
  const rows = failures.filter((failure) => failure.problem.includes('row counts'));
  const updates = failures.filter((failure) => failure.problem.includes('committed a change'));
  assert.ok(rows.length > 0 && updates.length > 0, 'both kinds of write were caught');
});

const json = (status, value, type = 'application/json') => ({
  status,
  headers: { 'content-type': type },
  body: Buffer.from(JSON.stringify(value)),
});
const plain = (status, text) => ({
  status,
  headers: { 'content-type': 'text/plain; charset=utf-8' },
  body: Buffer.from(text),
});
const kioskOrder = { name: 'kiosk_order', method: 'POST', expect: null, shape: 'json' };
const photo = { name: 'photo', method: 'GET', expect: null };

// [what, call, answer, the problem it must show (null: none)]
const CASES = [
  ['a sound refusal', kioskOrder, json(400, { error: 'kiosk kapalı' }), null],
  ['a sound order', kioskOrder, json(200, { order_id: 4 }), null],
  ['a fault of ours', kioskOrder, plain(500, 'Internal Server Error'), /status 500/],
  ['a 404 on a route that has none', kioskOrder, json(404, { error: 'fotoğraf yok' }), /404/],
  [
    "a library's text",
    kioskOrder,
    json(400, { error: '[json.exception.type_error.302] type must be number' }),
    /library/,
  ],
  [
    'a text the program never wrote',
    kioskOrder,
    json(400, { error: 'something went wrong' }),
    /none of the program's/,
  ],
  ['an error of another shape', kioskOrder, json(400, { message: 'kiosk kapalı' }), /not \{"error/],
  [
    'plain text where the body was JSON',
    kioskOrder,
    plain(400, `${PLAIN_BEGINNINGS.notJson}: x`),
    /unforetold plain-text/,
  ],
  ['a 200 that is no JSON', kioskOrder, json(200, {}, 'text/html'), /content type/],
  [
    'the wrong text for a wrong key',
    { ...kioskOrder, expect: { status: 400, text: 'kiosk kapalı' } },
    json(400, { error: 'ürün bulunamadı' }),
    /expected "kiosk kapalı"/,
  ],
  [
    'a number segment the HTTP layer let through',
    { ...photo, expect: { status: 400, plain: PLAIN_BEGINNINGS.badSegment } },
    json(404, { error: 'fotoğraf yok' }),
    /expected 400/,
  ],
  [
    'a photo as JSON',
    photo,
    { status: 200, headers: { 'content-type': 'application/json' }, body: Buffer.from('{}') },
    /photo with content type/,
  ],
];

test('answers outside what the routes give are reported', () => {
  const { texts } = readProgramSurface();
  for (const [what, call, answer, problem] of CASES) {
    const problems = judgePublic(call, answer, texts);
    if (problem === null) assert.deepEqual(problems, [], what);
    else
      assert.ok(
        problems.some((text) => problem.test(text)),
        `${what}: ${problems.join('; ')}`,
      );
  }
});
