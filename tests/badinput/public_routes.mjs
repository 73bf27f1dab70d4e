// Bad input against the routes that need no session, on the real program: generated requests to
// the QR menu and its requests and ratings, the kiosk, the customer display, the ready board, the
// product photos and the two outside feeds, sent one after another without any cookie. A staff
// session is used only to switch those features on, to read the keys and tokens they open with,
// and, between calls, to answer the tables' waiting requests so that later ones are not all
// turned away by the three-request rule. The run fails when
//   - the program ends or stops answering (each request has a time-out);
//   - an answer has a status the route does not use (200 and 400; 404 for the photos; 413 and 415
//     for the routes that read a body; 405 for a method the path lacks), or another status or text
//     than the HTTP layer or the key check must give for that request;
//   - an error answer is not {"error": "<one of the program's own texts>"} (the HTTP layer's own
//     refusals are plain text with their fixed beginnings);
//   - GET /api/health, asked alongside the calls, does not answer {"ok":true,"service":"zelvorin"};
//   - a refused call, or any GET, changed the database file: its tables' row counts, or its data
//     version (which moves with every commit, an UPDATE included).
//
// Usage: node tests/badinput/public_routes.mjs [--count N] [--seed N] [--verbose]
//   ZELVORIN_BIN selects the program (default build-cpp/zelvorin).
// The seed is printed first; the same seed and count send the same requests again.

import { fileURLToPath } from 'node:url';

import { ADMIN_PIN } from '../lan_http/harness.mjs';
import {
  Hang,
  alive,
  destroyAgents,
  errorAnswerText,
  excerpt,
  judgeErrorText,
  send,
  whyNoAnswer,
} from './answers.mjs';
import { makeRandom } from './bodies.mjs';
import { readProgramSurface } from './program_surface.mjs';
import {
  PLAIN_BEGINNINGS,
  PUBLIC_FEATURES_ON,
  PublicRequestMaker,
  ROUTES,
} from './public_bodies.mjs';
import {
  checkIntegrity,
  countsText,
  fileChange,
  healthChecker,
  judgeJsonAnswer,
  mostFirst,
  proveTheReaderSeesWrites,
  readRunOptions,
  startWatchedProgram,
  tally,
} from './watched_program.mjs';

const STAFF_ADDRESS = '127.0.0.2';
const HEALTH_ADDRESS = '127.0.0.3';
const callAddress = (index) => `127.0.2.${(index % 8) + 1}`;
const HEALTH_ALONGSIDE_EVERY = 5;
// How often the tables' waiting guest requests are answered between calls.
const ANSWER_REQUESTS_EVERY = 15;
const DESCRIBED_FAILURES = 25;
// A tiny JPEG as a data URL: the photo that GET /api/img answers for one product.
const PHOTO_BYTES = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0xff, 0xd9]);
const PHOTO_URL = `data:image/jpeg;base64,${PHOTO_BYTES.toString('base64')}`;

// ---- the staff side ---------------------------------------------------------------------------

class Staff {
  constructor(port) {
    this.port = port;
    this.cookie = null;
  }

  async login() {
    const answer = await this.raw('verify_pin', { pin_code: ADMIN_PIN });
    this.cookie = answer.headers['set-cookie']?.[0]?.split(';')[0];
    this.member = JSON.parse(answer.body.toString('utf8'));
    if (answer.status !== 200 || !this.cookie)
      throw new Error('the seeded admin PIN does not log in');
  }

  raw(cmd, args) {
    return send(this.port, {
      bytes: Buffer.from(JSON.stringify({ cmd, args })),
      cookie: this.cookie,
      localAddress: STAFF_ADDRESS,
    });
  }

  async call(cmd, args = {}) {
    const answer = await this.raw(cmd, args);
    if (answer.status !== 200) throw new Error(`${cmd}: ${answer.status} ${excerpt(answer.body)}`);
    return JSON.parse(answer.body.toString('utf8'));
  }

  action(action, payload = {}) {
    return this.call('module', { action, payload, staff_id: null, manager_pin: null });
  }
}

// Switches every public feature on and gathers what the requests are made from.
async function setUp(staff) {
  const current = await staff.action('settings');
  const saved = await staff.action('save_settings', {
    ...current,
    business_name: 'Deneme Kafe',
    ...PUBLIC_FEATURES_ON,
  });
  const platform = (await staff.action('renew_key', { key: 'platform_key' })).platform_key;
  for (const target of ['KITCHEN', 'BAR']) {
    await staff.call('upsert_printer', {
      target,
      host: 'spool',
      port: 9100,
      enabled: true,
      staff_id: staff.member.id,
    });
  }
  const tokens = (await staff.action('qr_tables')).map((row) => row.token);
  const products = (await staff.call('get_menu', {})).flatMap((category) =>
    category.products.map((product) => ({ id: product.id, name: product.name })),
  );
  const photoIds = [products[0].id, products[3].id];
  for (const id of photoIds) await staff.action('save_image', { product_id: id, image: PHOTO_URL });
  const keys = {
    kiosk: saved.kiosk_key,
    display: saved.display_key,
    queue: saved.queue_key,
    platform,
  };
  for (const [name, value] of Object.entries(keys)) {
    if (!/^[0-9a-f]{32}$/.test(value ?? ''))
      throw new Error(`no ${name} key after switching it on`);
  }
  return {
    tokens,
    keys,
    products,
    photoIds,
    modifiers: ['Yulaf Sütü', 'Ekstra Shot', 'Şekersiz', 'Az Buzlu', 'yulaf sütü', 'Bal'],
  };
}

async function answerWaitingRequests(staff) {
  for (const request of await staff.action('qr_requests'))
    await staff.action('answer_qr', { id: request.id, accept: false });
}

// ---- checks -----------------------------------------------------------------------------------

// The problems of one answer, as texts; none when it is sound.
export function judgePublic(call, answer, programTexts) {
  const problems = [];
  const { status } = answer;
  const route = ROUTES[call.name];
  const type = answer.headers['content-type'] ?? '';
  const text = answer.body.toString('utf8');
  const allowed = new Set([200, 400]);
  if (call.name === 'photo') allowed.add(404);
  if (route.body) {
    allowed.add(413);
    allowed.add(415);
  }
  if (call.method !== route.method && call.method !== 'HEAD') allowed.add(405);
  if (!allowed.has(status)) problems.push(`status ${status} is not one the route uses`);

  const expect = call.expect;
  if (expect && status !== expect.status)
    problems.push(`status ${status}, expected ${expect.status}`);
  if (status === 405 || call.method === 'HEAD') {
    if (answer.body.length > 0) problems.push(`${call.method} ${status} with a body`);
    return problems;
  }

  if (type.startsWith('text/plain')) {
    const beginnings = [PLAIN_BEGINNINGS.badRequest];
    if (status === 400 && route.body) beginnings.push(PLAIN_BEGINNINGS.notJson);
    if (status === 400 && call.name === 'photo') beginnings.push(PLAIN_BEGINNINGS.badSegment);
    if (status === 413) beginnings.push(PLAIN_BEGINNINGS.tooLarge);
    if (status === 415) beginnings.push(PLAIN_BEGINNINGS.mediaType);
    if (!beginnings.some((beginning) => text.startsWith(beginning)))
      problems.push(`plain-text ${status} "${text.slice(0, 120)}"`);
    // Every request the HTTP layer turns away in plain text is one the maker foretold as such.
    if (!expect?.plain) problems.push(`an unforetold plain-text ${status} "${text.slice(0, 80)}"`);
    else if (!text.startsWith(expect.plain))
      problems.push(`plain text "${text.slice(0, 80)}", expected "${expect.plain}…"`);
    return problems;
  }
  if (expect?.plain) problems.push(`expected the HTTP layer's plain text, got "${type}"`);

  if (status === 200) {
    if (call.name === 'photo') {
      if (type !== 'image/jpeg') problems.push(`photo with content type "${type}"`);
      if (answer.headers['cache-control'] !== 'public, max-age=300')
        problems.push(`photo with Cache-Control "${answer.headers['cache-control']}"`);
      return problems;
    }
    problems.push(...judgeJsonAnswer(type, text));
    return problems;
  }
  const message = errorAnswerText(status, type, text, problems);
  if (message === null) return problems;
  problems.push(...judgeErrorText(message, programTexts));
  if (expect?.text !== undefined && message !== expect.text)
    problems.push(`error "${message.slice(0, 120)}", expected "${expect.text}"`);
  return problems;
}

// ---- the run ----------------------------------------------------------------------------------

// Runs `count` requests from `seed`. `plant` is a set of call numbers at which a refused call is
// made to look as if it wrote: the run itself writes through the staff session (a new row, or an
// UPDATE only) before it looks at the file, which the check must report. Answers {failures,
// planted, statuses, seconds}.
export async function runPublicRoutes({
  count,
  seed,
  verbose = false,
  plant = new Set(),
  log = console.log,
}) {
  const programTexts = readProgramSurface().texts.sort((a, b) => b.length - a.length);
  const started = Date.now();
  // Thousands of posts to a few tokens and the kiosk's key on purpose: the guest rate limits are
  // lifted, so that every request meets the checks this run is about.
  const { server, pid, reader } = await startWatchedProgram({
    env: { ZELVORIN_LOAD_RUN_GUEST_LIMITS: 'off' },
  });
  const staff = new Staff(server.port);
  const failures = [];
  const planted = [];
  const statuses = new Map();
  const byRoute = new Map();
  const errorTexts = new Map();

  const fail = (index, call, problem, answer) => {
    failures.push({ index, problem });
    if (failures.length <= DESCRIBED_FAILURES) {
      log(`FAIL #${index} (${call ? `${call.method} ${call.name}` : 'health'}): ${problem}`);
      if (call)
        log(
          `  sent: ${call.method} ${call.target.slice(0, 200)} ${call.bytes ? excerpt(call.bytes) : ''}`,
        );
      if (answer) log(`  got:  ${answer.status} ${excerpt(answer.body)}`);
    }
  };
  const health = healthChecker(server.port, HEALTH_ADDRESS, fail);

  try {
    await staff.login();
    const world = await setUp(staff);
    const maker = new PublicRequestMaker(makeRandom(seed), world);
    // A waiter call from a table's page, made by the run itself, must show in the file.
    await proveTheReaderSeesWrites(reader, 'qr_requests', () =>
      send(server.port, {
        route: `/api/qr/${world.tokens[0]}`,
        bytes: Buffer.from('{"kind":"WAITER"}'),
        localAddress: STAFF_ADDRESS,
      }),
    );
    await answerWaitingRequests(staff);
    let look = await reader.look();

    for (let index = 0; index < count; index += 1) {
      const call = maker.next();
      tally(byRoute, call.name);
      const alongside = index % HEALTH_ALONGSIDE_EVERY === 0 ? health.check(index) : null;
      let answer;
      try {
        answer = await send(server.port, {
          method: call.method,
          route: call.target,
          bytes: call.bytes,
          contentType: call.contentType,
          headers: call.headers,
          localAddress: callAddress(index),
          chunked: call.chunked,
        });
      } catch (error) {
        fail(index, call, whyNoAnswer(error, pid));
        if (!alive(pid) || error instanceof Hang) break;
        continue;
      } finally {
        await alongside;
      }
      tally(statuses, `${call.name} ${answer.status}`);
      if (answer.status !== 200 && answer.headers['content-type'] === 'application/json') {
        try {
          tally(
            errorTexts,
            `${call.name}: ${String(JSON.parse(answer.body.toString('utf8')).error).slice(0, 60)}`,
          );
        } catch {
          // judged below
        }
      }
      for (const problem of judgePublic(call, answer, programTexts))
        fail(index, call, problem, answer);

      if (answer.status !== 200 && plant.has(index)) {
        // The planted fault: a write that lands between the refusal and the look.
        planted.push(index);
        if (planted.length % 2 === 1)
          await staff.call('create_takeaway_order', { customer_label: 'ekilmiş' });
        else {
          const current = await staff.action('settings');
          await staff.action('save_settings', {
            ...current,
            business_name: `Deneme Kafe ${index}`,
          });
        }
      }
      const now = await reader.look();
      if (answer.status !== 200 || call.method === 'GET' || call.method === 'HEAD') {
        const what = answer.status === 200 ? `a ${call.method}` : 'a refused call';
        const change = fileChange(look, now, what);
        if (change) fail(index, call, change, answer);
      }
      look = now;
      if (verbose)
        log(
          `#${index} ${call.method} ${call.name} ${call.target.slice(0, 60)} -> ${answer.status} ${excerpt(answer.body, 120)}`,
        );
      if (index % ANSWER_REQUESTS_EVERY === ANSWER_REQUESTS_EVERY - 1) {
        await answerWaitingRequests(staff);
        look = await reader.look();
      }
    }

    if (alive(pid)) {
      await health.check(count);
      // The public pages still open for a guest after the run.
      const menu = await send(server.port, {
        method: 'GET',
        route: `/api/qr/${world.tokens[0]}`,
        contentType: null,
        localAddress: STAFF_ADDRESS,
      });
      if (menu.status !== 200)
        fail(count, null, `the guest menu after the run: ${menu.status} ${excerpt(menu.body)}`);
      await checkIntegrity(reader, count, fail);
    } else {
      fail(count, null, 'the program is no longer running');
    }
  } finally {
    reader.close();
    destroyAgents();
    await server.stop();
  }

  const seconds = (Date.now() - started) / 1000;
  log(`requests by route: ${countsText(byRoute)}`);
  log(`answers by route and status: ${countsText(statuses)}`);
  log(`health checks: ${health.checks()}`);
  log('most frequent error texts:');
  for (const [text, n] of mostFirst(errorTexts).slice(0, 30))
    log(`  ${String(n).padStart(5)}  ${text}`);
  return { failures, planted, statuses, seconds };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const options = readRunOptions(process.argv.slice(2));
  console.log(
    `public routes: seed ${options.seed}, ${options.count} requests (repeat with --seed ${options.seed} --count ${options.count})`,
  );
  runPublicRoutes(options)
    .then(({ failures, seconds }) => {
      console.log(
        `${options.count} requests in ${seconds.toFixed(1)} s, seed ${options.seed}: ${failures.length === 0 ? 'no failures' : `${failures.length} failures`}`,
      );
      process.exitCode = failures.length === 0 ? 0 : 1;
    })
    .catch((error) => {
      console.error(error);
      process.exitCode = 1;
    });
}
