// Bad input against the real program: generated POST /api/command bodies (wrong types, huge and
// negative numbers, deep nesting, invalid UTF-8, long texts, unknown keys, every command and
// module action by name) sent one after another under a logged-in session. The run fails when
//   - the program ends or stops answering (each request has a time-out);
//   - an answer has a status the LAN endpoint does not use, or another status than the body
//     reader must give for that body (bad JSON, wrong shape, wrong content type, over the limit);
//   - an error answer is not {"error": "<one of the program's own texts>"}, or is a lock failure;
//   - GET /api/health, asked alongside the calls, does not answer {"ok":true,"service":"zelvorin"};
//   - a refused call (any status but 200) changed the database file: its tables' row counts, or
//     its data version (which moves with every commit, an UPDATE included).
//
// Usage: node tests/badinput/run.mjs [--count N] [--seed N] [--without KIND,...] [--verbose]
//   ZELVORIN_BIN selects the program (default build-cpp/zelvorin).
// The seed is printed first; the same seed and count send the same bodies again.

import {
  ADMIN_PIN,
  CASHIER_PIN,
  LOGIN_FIRST,
  TOO_MANY_PINS,
  WAITER_PIN,
} from '../lan_http/harness.mjs';
import { BODY_LIMIT, BodyMaker, makeRandom } from './bodies.mjs';
import { readProgramSurface } from './program_surface.mjs';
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

// ---- settings ---------------------------------------------------------------------------------

function readOptions(argv) {
  return readRunOptions(
    argv,
    { without: new Set() },
    {
      '--without': (options, kinds) => {
        options.without = new Set(kinds.split(','));
      },
    },
  );
}

// How often health is asked alongside a call, and how often on its own.
const HEALTH_ALONGSIDE_EVERY = 5;
const HEALTH_ALONE_EVERY = 50;
// At most this many failures are described in full; all are counted.
const DESCRIBED_FAILURES = 25;

const SESSION_FREE = new Set(['get_lan_status', 'verify_pin']);
// The statuses of POST /api/command (the body reader's and the endpoint's).
const ALLOWED_STATUSES = new Set([200, 400, 401, 413, 415, 422, 429]);
const PLAIN_BEGINNINGS = {
  400: 'Failed to parse the request body as JSON',
  413: 'Failed to buffer the request body',
  415: 'Expected request with `Content-Type: application/json`',
  422: 'Failed to deserialize the JSON body into the target type',
};

// ---- HTTP -------------------------------------------------------------------------------------

// The calls go out over one keep-alive agent per loopback source address. The PIN limiter counts
// by address: the fuzzed calls come from a spread of 127.0.1.x addresses, the run's own logins and
// health checks from addresses no fuzzed call uses, so a burst of wrong PINs never locks the run
// out of its session.
const LOGIN_ADDRESS = '127.0.0.2';
const HEALTH_ADDRESS = '127.0.0.3';
const fuzzAddress = (index) => `127.0.1.${(index % 8) + 1}`;

// ---- the program ------------------------------------------------------------------------------

async function login(port, pins) {
  for (const pin of pins) {
    const answer = await send(port, {
      bytes: Buffer.from(JSON.stringify({ cmd: 'verify_pin', args: { pin_code: pin } })),
      localAddress: LOGIN_ADDRESS,
    });
    const cookie = answer.headers['set-cookie']?.[0]?.split(';')[0];
    if (answer.status === 200 && cookie)
      return { cookie, member: JSON.parse(answer.body.toString('utf8')) };
  }
  return null;
}

// ---- checks -----------------------------------------------------------------------------------

// The problems of one answer, as texts; none when it is sound.
function judge(body, answer, { sessionSent, programTexts }) {
  const problems = [];
  const { status } = answer;
  if (!ALLOWED_STATUSES.has(status)) problems.push(`status ${status} is not one the endpoint uses`);
  // Any body over the limit is refused whole; a body the reader takes is never one of its
  // refusals; a readable call without a session is the login gate's.
  let expect = body.bytes.length > BODY_LIMIT ? 413 : body.expect;
  if (
    expect === null &&
    !sessionSent &&
    body.cmd !== undefined &&
    !SESSION_FREE.has(body.cmd) &&
    !body.readerMayRefuse
  ) {
    expect = 401;
  }
  const type = answer.headers['content-type'] ?? '';
  if (expect !== null && status !== expect) problems.push(`status ${status}, expected ${expect}`);
  if (
    expect === null &&
    !body.readerMayRefuse &&
    (type.startsWith('text/plain') || [413, 415, 422].includes(status))
  ) {
    problems.push(`a body the reader must take was refused by it: ${status}`);
  }

  const text = answer.body.toString('utf8');
  if (status === 200) {
    problems.push(...judgeJsonAnswer(type, text));
    return problems;
  }
  if (type.startsWith('text/plain')) {
    const beginning = PLAIN_BEGINNINGS[status];
    if (!beginning || !text.startsWith(beginning))
      problems.push(`plain-text ${status} "${text.slice(0, 120)}"`);
    return problems;
  }
  const message = errorAnswerText(status, type, text, problems);
  if (message === null) return problems;
  problems.push(...judgeErrorText(message, programTexts));
  if (status === 401 && message !== LOGIN_FIRST) problems.push(`401 with "${message}"`);
  if (status === 429 && message !== TOO_MANY_PINS) problems.push(`429 with "${message}"`);
  return problems;
}

// ---- the run ----------------------------------------------------------------------------------

async function main() {
  const options = readOptions(process.argv.slice(2));
  console.log(
    `bad input: seed ${options.seed}, ${options.count} bodies (repeat with --seed ${options.seed} --count ${options.count})`,
  );
  const surface = readProgramSurface();
  const maker = new BodyMaker(makeRandom(options.seed), surface);
  const random = makeRandom(options.seed ^ 0x5bd1e995);
  // The program's own texts, longest first; the "<key> gerekli" family is matched by its ending.
  const programTexts = surface.texts.sort((a, b) => b.length - a.length);

  const started = Date.now();
  const { server, pid, reader } = await startWatchedProgram();
  const statuses = new Map();
  const kinds = new Map();
  const errorTexts = new Map();
  const failures = [];
  let sessionsLost = 0;
  let slowest = { ms: 0, index: -1 };

  const fail = (index, body, problem, answer) => {
    failures.push({ index, problem });
    if (failures.length <= DESCRIBED_FAILURES) {
      console.log(
        `FAIL #${index} (${body?.kind ?? 'health'}${body?.cmd ? ` ${String(body.cmd).slice(0, 40)}` : ''}): ${problem}`,
      );
      if (body) console.log(`  sent: ${excerpt(body.bytes)}`);
      if (answer) console.log(`  got:  ${answer.status} ${excerpt(answer.body)}`);
    }
  };

  const health = healthChecker(server.port, HEALTH_ADDRESS, fail);

  try {
    let session = await login(server.port, [ADMIN_PIN]);
    if (!session) throw new Error('the seeded admin PIN does not log in');
    maker.sessionMember = session.member.id;
    // A takeaway order opened by the run itself must show in the file.
    let look = await proveTheReaderSeesWrites(reader, 'orders', () =>
      send(server.port, {
        bytes: Buffer.from(
          JSON.stringify({ cmd: 'create_takeaway_order', args: { customer_label: 'kontrol' } }),
        ),
        cookie: session.cookie,
        localAddress: LOGIN_ADDRESS,
      }),
    );

    for (let index = 0; index < options.count; index += 1) {
      const body = maker.next();
      // Bodies of a left-out kind are made all the same, so that the others stay as the seed gives.
      if (options.without.has(body.kind)) continue;
      // Most calls carry the session; some carry none or a cookie that is not a session.
      const cookieChoice = random.weighted([
        [92, 'session'],
        [4, 'none'],
        [2, 'junk'],
        [2, 'session-and-junk'],
      ]);
      const cookie = {
        session: session?.cookie,
        none: null,
        junk: random.pick([
          'zelvorin_session=00',
          'zelvorin_session=' + 'g'.repeat(64),
          'x=1',
          'zelvorin_session=',
        ]),
        'session-and-junk': session ? `a=b; ${session.cookie}; c=d` : null,
      }[cookieChoice];
      const sessionSent =
        Boolean(session) && (cookieChoice === 'session' || cookieChoice === 'session-and-junk');

      tally(kinds, body.kind);
      const alongside = index % HEALTH_ALONGSIDE_EVERY === 0 ? health.check(index) : null;
      const sentAt = Date.now();
      let answer;
      try {
        answer = await send(server.port, {
          bytes: body.bytes,
          contentType: body.contentType,
          cookie,
          localAddress: fuzzAddress(index),
          chunked: body.chunked,
        });
      } catch (error) {
        fail(index, body, whyNoAnswer(error, pid));
        if (!alive(pid) || error instanceof Hang) break;
        continue;
      } finally {
        await alongside;
      }
      const took = Date.now() - sentAt;
      if (took > slowest.ms) slowest = { ms: took, index };
      tally(statuses, answer.status);

      for (const problem of judge(body, answer, { sessionSent, programTexts }))
        fail(index, body, problem, answer);
      if (answer.status !== 200 && (answer.headers['content-type'] ?? '') === 'application/json') {
        try {
          const message = JSON.parse(answer.body.toString('utf8')).error;
          tally(
            errorTexts,
            String(message)
              .replace(/^[a-z_0-9]+ gerekli$/, '<key> gerekli')
              .slice(0, 80),
          );
        } catch {
          // judged above
        }
      }

      const now = await reader.look();
      if (answer.status !== 200) {
        const change = fileChange(look, now, 'refused call');
        if (change) fail(index, body, change, answer);
      }
      look = now;

      if (options.verbose)
        console.log(
          `#${index} ${body.kind} ${String(body.cmd ?? '').slice(0, 30)} -> ${answer.status} ${excerpt(answer.body, 120)}`,
        );

      // A call that succeeded may have ended the session (a changed PIN, a member made inactive):
      // log in again, with another seeded member if the admin no longer can.
      if (sessionSent && answer.status === 401) {
        sessionsLost += 1;
        session = await login(server.port, [ADMIN_PIN, CASHIER_PIN, WAITER_PIN]);
        look = await reader.look();
        if (session) maker.sessionMember = session.member.id;
        else
          console.log(
            `note: from call #${index} on no seeded PIN logs in; the rest run without a session`,
          );
      }
      if (index % HEALTH_ALONE_EVERY === HEALTH_ALONE_EVERY - 1) await health.check(index);
    }

    // The program still serves after the run: health, and a fresh login with a plain read.
    if (alive(pid)) {
      await health.check(options.count);
      const fresh = await login(server.port, [ADMIN_PIN, CASHIER_PIN, WAITER_PIN]);
      if (fresh) {
        const menu = await send(server.port, {
          bytes: Buffer.from('{"cmd":"get_menu"}'),
          cookie: fresh.cookie,
          localAddress: LOGIN_ADDRESS,
        });
        if (menu.status !== 200)
          fail(options.count, null, `get_menu after the run: ${menu.status} ${excerpt(menu.body)}`);
      }
      await checkIntegrity(reader, options.count, fail);
    } else {
      fail(options.count, null, 'the program is no longer running');
    }
  } finally {
    reader.close();
    destroyAgents();
    await server.stop();
  }

  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`answers by status: ${countsText(statuses)}`);
  console.log(`bodies by kind: ${countsText(kinds)}`);
  console.log(
    `health checks: ${health.checks()}; sessions lost and renewed: ${sessionsLost}; slowest answer: ${slowest.ms} ms (#${slowest.index})`,
  );
  console.log('most frequent error texts:');
  for (const [text, n] of mostFirst(errorTexts).slice(0, 25))
    console.log(`  ${String(n).padStart(5)}  ${text}`);
  console.log(
    `${options.count} bodies in ${seconds} s, seed ${options.seed}: ${failures.length === 0 ? 'no failures' : `${failures.length} failures`}`,
  );
  process.exitCode = failures.length === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
