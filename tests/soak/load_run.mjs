// Load run: the headless program on an empty data folder with a crowd of LAN clients at once.
//   - guest phones open a table's QR menu, post requests from it (orders from the menu, calls
//     for the waiter or the bill) and rate their visit;
//   - tablets log in with a waiter's PIN, answer the guest requests of their own tables (orders
//     accepted onto the table, calls seen) and run their tables' orders: open, add lines, send to
//     the kitchen, pay in cash or by card;
//   - the till logs in with the cashier's PIN and sells takeaway orders the same way.
// No request may fail except by a business rule that the program states in its own words (a
// table with three open requests waits; the list is in outcomes.mjs). Meanwhile the program's
// resident memory and its open descriptors (but the live connections) are read from /proc every
// few seconds; both must stay flat from the end of the warm-up (the first minute, or the first
// third of a shorter run) to the end.
//
// Usage: node tests/soak/load_run.mjs [--minutes M] [--phones N] [--tablets N] [--seed N]
//          [--binary PATH]
// The program is ZELVORIN_BIN or --binary (default build/zelvorin). Node 20, no packages.

import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import path from 'node:path';

import { flatness } from './flatness.mjs';
import { ACCEPTED_REFUSALS, judge } from './outcomes.mjs';
import { seededRandom } from './seeded_random.mjs';

function parseArgs(argv) {
  const options = {
    minutes: 10,
    phones: 200,
    tablets: 20,
    seed: Date.now() % 1000000,
    binary: process.env.ZELVORIN_BIN ?? 'build/zelvorin',
  };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '--minutes') options.minutes = Number(argv[++i]);
    else if (flag === '--phones') options.phones = Number(argv[++i]);
    else if (flag === '--tablets') options.tablets = Number(argv[++i]);
    else if (flag === '--seed') options.seed = Number(argv[++i]);
    else if (flag === '--binary') options.binary = argv[++i];
    else throw new Error(`unknown argument ${flag}`);
  }
  if (!(options.minutes > 0)) throw new Error('--minutes needs a positive number');
  for (const key of ['phones', 'tablets']) {
    if (!Number.isInteger(options[key]) || options[key] < 1)
      throw new Error(`--${key} needs a count`);
  }
  return options;
}

const options = parseArgs(process.argv.slice(2));
// The harness reads the program's path when it is loaded.
process.env.ZELVORIN_BIN = path.resolve(options.binary);
const { ADMIN_PIN, CASHIER_PIN, WAITER_PIN, command, get, login, post, startServer } =
  await import('../lan_http/harness.mjs');

const RUN_MS = Math.round(options.minutes * 60_000);
// The figures settle in the first minute (caches, the database pages, the pools of connections
// and threads); a short run waits a third of its length instead.
const WARMUP_MS = Math.min(60_000, Math.round(RUN_MS / 3));
const SAMPLE_MS = Math.max(250, Math.min(2000, Math.round(RUN_MS / 60)));
// Flat: at most 10 % growth plus a slack of 4 MiB of memory (the allocator hands memory back in
// large pieces) and 16 descriptors (connections in flight at the moment of the sample).
const MEMORY_SLACK_KB = 4 * 1024;
const FILES_SLACK = 16;
const GROWTH_PERCENT = 10;
// Each table is one tablet's; each tablet has this many.
const TABLES_PER_TABLET = 2;
// The pauses between a client's steps, in ms: a guest reads the menu, a waiter walks.
const PHONE_PAUSE = [300, 2000];
const TABLET_PAUSE = [100, 800];
const TILL_PAUSE = [100, 600];
// A safety net for a program that stops answering; not a measure.
const REQUEST_TIMEOUT_MS = 30_000;

const { random, randomInt, pick } = seededRandom(options.seed);
const pause = ([low, high]) => new Promise((done) => setTimeout(done, randomInt(low, high)));

// ---- counting ---------------------------------------------------------------------------------

const requests = { phone: 0, tablet: 0, till: 0 };
const refusals = new Map(); // accepted refusals: "route: text" → count
const failures = new Map(); // everything else: "kind route: status text" → count
const work = {
  menus: 0,
  guestRequests: 0,
  ratings: 0,
  answered: 0,
  tableVisits: 0,
  takeaway: 0,
  lines: 0,
  paid: 0,
};
let takeawayNumber = 0;

function bump(map, key) {
  map.set(key, (map.get(key) ?? 0) + 1);
}

// One request of a client kind. Answers the body on 200, null on an accepted refusal; counts any
// other outcome as a failure and answers undefined.
async function call(kind, route, send) {
  requests[kind] += 1;
  let answer;
  try {
    answer = await send(AbortSignal.timeout(REQUEST_TIMEOUT_MS));
  } catch (error) {
    bump(failures, `${kind} ${route}: ${error.cause?.code ?? error.name} ${error.message}`);
    return undefined;
  }
  const { outcome, text } = judge(route, answer);
  if (outcome === 'ok') return answer.body ?? {};
  if (outcome === 'refused') {
    bump(refusals, `${route}: ${text}`);
    return null;
  }
  bump(failures, `${kind} ${route}: ${answer.status} ${text}`);
  return undefined;
}

const JSON_TYPE = { 'content-type': 'application/json' };

// ---- the clients --------------------------------------------------------------------------------

class Phone {
  constructor(world) {
    this.world = world;
  }

  async run(until) {
    while (Date.now() < until) {
      const table = pick(this.world.tables);
      const token = this.world.tokens.get(table);
      const lang = pick(['', '?lang=en', '?lang=de']);
      const menu = await call('phone', 'guest_menu', (signal) =>
        get(this.world.server, `/api/qr/${token}${lang}`, { signal }),
      );
      if (menu) work.menus += 1;
      await pause(PHONE_PAUSE);
      if (Date.now() >= until) break;
      if (random() < 0.5) {
        const kind = random() < 0.7 ? 'ORDER' : pick(['WAITER', 'BILL']);
        const body = { kind, note: random() < 0.3 ? 'acısız olsun' : '' };
        if (kind === 'ORDER') {
          body.items = Array.from({ length: randomInt(1, 3) }, () => ({
            product_id: pick(this.world.products),
            quantity: randomInt(1, 3),
          }));
        }
        const posted = await call('phone', 'guest_request', (signal) =>
          post(this.world.server, `/api/qr/${token}`, JSON.stringify(body), {
            headers: JSON_TYPE,
            signal,
          }),
        );
        if (posted) work.guestRequests += 1;
      } else if (random() < 0.3) {
        const rated = await call('phone', 'feedback', (signal) =>
          post(
            this.world.server,
            `/api/qr/${token}/feedback`,
            JSON.stringify({ rating: randomInt(1, 5), comment: pick(['', 'güzeldi', 'yavaştı']) }),
            { headers: JSON_TYPE, signal },
          ),
        );
        if (rated) work.ratings += 1;
      }
      await pause(PHONE_PAUSE);
    }
  }
}

// The staff side: a tablet or the till, behind its session cookie.
class Staff {
  constructor(kind, world, cookie, tables) {
    this.kind = kind;
    this.world = world;
    this.cookie = cookie;
    this.tables = tables;
  }

  command(cmd, args) {
    return call(this.kind, cmd, (signal) =>
      command(this.world.server, cmd, args, { cookie: this.cookie, signal }),
    );
  }

  module(action, payload) {
    return call(this.kind, action, (signal) =>
      command(this.world.server, 'module', { action, payload }, { cookie: this.cookie, signal }),
    );
  }

  // The guest requests of this tablet's tables: orders accepted onto the table, calls seen.
  async answerGuests() {
    const open = await this.module('qr_requests', null);
    if (!open) return;
    for (const request of open.filter((row) => this.tables.includes(row.table_id))) {
      const answered = await this.module('answer_qr', {
        id: request.id,
        accept: request.kind === 'ORDER',
      });
      if (answered !== undefined) work.answered += 1;
    }
  }

  // Adds one to three lines, sends them and, most of the time, pays what is left.
  async serve(details) {
    const orderId = details.order.id;
    let current = details;
    for (let n = randomInt(1, 3); n > 0; n -= 1) {
      const added = await this.command('add_order_item', {
        order_id: orderId,
        product_id: pick(this.world.products),
        quantity: randomInt(1, 2),
      });
      if (!added) return;
      current = added;
      work.lines += 1;
    }
    const sent = await this.command('send_to_kitchen', { order_id: orderId });
    if (!sent) return;
    current = sent;
    if (random() < 0.3 && this.kind === 'tablet') return; // another round before the bill
    const remaining = current.order.remaining_kurus;
    if (remaining <= 0) return;
    const paid = await this.command('add_payment', {
      order_id: orderId,
      amount_kurus: remaining,
      method: random() < 0.5 ? 'CASH' : 'CARD',
    });
    if (paid) work.paid += 1;
  }

  async run(until) {
    while (Date.now() < until) {
      if (this.kind === 'tablet') {
        await this.answerGuests();
        const opened = await this.command('open_or_get_order', { table_id: pick(this.tables) });
        if (opened) {
          work.tableVisits += 1;
          await this.serve(opened);
        }
      } else {
        const created = await this.command('create_takeaway_order', {
          customer_label: `paket ${++takeawayNumber}`,
        });
        if (created) {
          work.takeaway += 1;
          await this.serve(created);
        }
      }
      await pause(this.kind === 'tablet' ? TABLET_PAUSE : TILL_PAUSE);
    }
  }
}

// ---- the program's figures --------------------------------------------------------------------

// The resident memory in kB and the open descriptors, all of them and those that are not a live
// connection: a connection that a client holds open is work in flight and comes and goes with the
// clients' pools, while a leaked file, a listening socket or a connection the client has closed
// and the program has not (CLOSE_WAIT) stays.
const ESTABLISHED = '01';
function connectionStates(pid) {
  const states = new Map();
  for (const file of ['tcp', 'tcp6']) {
    let table;
    try {
      table = readFileSync(`/proc/${pid}/net/${file}`, 'utf8');
    } catch {
      continue;
    }
    for (const line of table.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9) states.set(fields[9], fields[3]);
    }
  }
  return states;
}

function readFigures(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]);
  const states = connectionStates(pid);
  let files = 0;
  let kept = 0;
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    let target;
    try {
      target = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue; // closed between the listing and the look
    }
    files += 1;
    const socket = /^socket:\[(\d+)\]$/.exec(target);
    if (!socket || states.get(socket[1]) !== ESTABLISHED) kept += 1;
  }
  return { rss, files, kept };
}

// ---- preparation ------------------------------------------------------------------------------

async function admin(server, cookie, cmd, args) {
  const answer = await command(server, cmd, args, { cookie });
  if (answer.status !== 200) throw new Error(`${cmd} answered ${answer.status}: ${answer.text}`);
  return answer.body;
}

async function prepare(server) {
  const { cookie } = await login(server, ADMIN_PIN);
  const moduleAction = (action, payload) => admin(server, cookie, 'module', { action, payload });
  const settings = await moduleAction('settings', null);
  await moduleAction('save_settings', {
    ...settings,
    qr_menu: true,
    qr_ordering: true,
    feedback: true,
  });
  // Enough tables for every tablet to have its own.
  const zones = await admin(server, cookie, 'get_zones_with_tables', {});
  let tables = zones.flatMap((zone) => zone.tables.map((table) => table.id));
  for (let n = tables.length; n < options.tablets * TABLES_PER_TABLET; n += 1) {
    await admin(server, cookie, 'add_table', {
      zone_id: zones[0].id,
      name: `Yük ${n + 1}`,
      capacity: 4,
    });
  }
  tables = (await admin(server, cookie, 'get_zones_with_tables', {})).flatMap((zone) =>
    zone.tables.map((table) => table.id),
  );
  const tokens = new Map(
    (await moduleAction('qr_tables', null)).map((row) => [row.table_id, row.token]),
  );
  // The products a guest can order as they are: those the menu offers with no choice to make.
  const menu = await get(server, `/api/qr/${tokens.get(tables[0])}`);
  if (menu.status !== 200) throw new Error(`the guest menu answered ${menu.status}: ${menu.text}`);
  const products = menu.body.categories
    .flatMap((category) => category.products)
    .filter((product) => (product.modifier_groups ?? []).length === 0)
    .map((product) => product.id);
  if (products.length === 0) throw new Error(`no product to order: ${menu.text.slice(0, 400)}`);
  // Logins one after another, as tablets are picked up at the start of a shift.
  const tablets = [];
  for (let index = 0; index < options.tablets; index += 1) {
    const own = tables.slice(index * TABLES_PER_TABLET, (index + 1) * TABLES_PER_TABLET);
    tablets.push({ cookie: (await login(server, WAITER_PIN)).cookie, tables: own });
  }
  const till = (await login(server, CASHIER_PIN)).cookie;
  await admin(server, till, 'open_cash_session', { opening_float_kurus: 50000 });
  return {
    world: { server, tokens, tables, products },
    tablets,
    till,
  };
}

// ---- the run ------------------------------------------------------------------------------------

async function main() {
  // The phones post far more than a real table would, on purpose: the guest rate limits are lifted
  // so that every post reaches the checks and the writes this run loads.
  const server = await startServer({ env: { ZELVORIN_LOAD_RUN_GUEST_LIMITS: 'off' } });
  console.log(
    `load run: ${options.minutes} min, ${options.phones} phones, ${options.tablets} tablets and ` +
      `the till; seed ${options.seed}; program ${server.pid} on ${server.base}`,
  );
  console.log(
    `load run: refusals accepted as business rules: ${JSON.stringify(ACCEPTED_REFUSALS)}`,
  );
  let verdict = [];
  try {
    const { world, tablets, till } = await prepare(server);
    const clients = [
      ...Array.from({ length: options.phones }, () => new Phone(world)),
      ...tablets.map(({ cookie, tables }) => new Staff('tablet', world, cookie, tables)),
      new Staff('till', world, till, []),
    ];
    const started = Date.now();
    const until = started + RUN_MS;
    const samples = [];
    const sample = () => {
      const figures = readFigures(server.pid);
      samples.push({ at: Date.now() - started, ...figures });
    };
    sample();
    const sampler = setInterval(sample, SAMPLE_MS);
    let minute = 0;
    const reporter = setInterval(() => {
      minute += 1;
      const last = samples[samples.length - 1];
      console.log(
        `load run: minute ${minute}: ${JSON.stringify(requests)} requests, ` +
          `${sum(failures)} failures, rss ${last.rss} kB, ${last.files} descriptors ` +
          `(${last.kept} but live connections)`,
      );
    }, 60_000);
    await Promise.all(clients.map((client) => client.run(until)));
    const elapsed = (Date.now() - started) / 1000;
    clearInterval(sampler);
    clearInterval(reporter);
    sample();
    // The program must have lasted the run on its own.
    readFigures(server.pid);

    console.log(`load run: ${elapsed.toFixed(1)} s`);
    for (const kind of Object.keys(requests)) {
      const clientsOfKind = clients.filter((client) =>
        kind === 'phone' ? client instanceof Phone : client.kind === kind,
      ).length;
      console.log(
        `  ${kind}: ${requests[kind]} requests, ${(requests[kind] / elapsed).toFixed(1)}/s from ` +
          `${clientsOfKind} clients`,
      );
    }
    console.log(`  work done: ${JSON.stringify(work)}`);
    for (const [text, count] of refusals) console.log(`  refused by rule ${count}× ${text}`);
    for (const [text, count] of failures) console.log(`  FAILED ${count}× ${text}`);

    const memory = flatness(
      samples.map(({ at, rss }) => ({ at, value: rss })),
      { warmupMs: WARMUP_MS, percent: GROWTH_PERCENT, slack: MEMORY_SLACK_KB },
    );
    const files = flatness(
      samples.map(({ at, kept: value }) => ({ at, value })),
      { warmupMs: WARMUP_MS, percent: GROWTH_PERCENT, slack: FILES_SLACK },
    );
    const describe = (name, unit, result) =>
      `  ${name}: ${result.start} ${unit} after the warm-up of ${WARMUP_MS / 1000} s, ` +
      `${result.end} ${unit} at the end: growth ${result.growth} ${unit} ` +
      `(${result.percentGrowth.toFixed(1)} %), limit ${Math.floor(result.limit)} ${unit}` +
      `${result.flat ? '' : ' — NOT FLAT'} (${result.samples} samples every ${SAMPLE_MS} ms)`;
    console.log(describe('resident memory', 'kB', memory));
    console.log(describe('descriptors but live connections', '', files).replace(/ {2,}/g, ' '));
    const all = samples.map((entry) => entry.files);
    console.log(
      `  all descriptors: ${all[0]} at the start, ${Math.min(...all)} to ${Math.max(...all)} ` +
        `during the run, ${all[all.length - 1]} at the end`,
    );
    if (sum(failures) > 0) verdict.push(`${sum(failures)} requests failed`);
    if (!memory.flat) verdict.push('resident memory grew');
    if (!files.flat) verdict.push('open descriptors grew');
    if (work.paid === 0 || work.guestRequests === 0 || work.menus === 0)
      verdict.push(`too little work done: ${JSON.stringify(work)}`);
  } finally {
    await server.stop();
  }
  if (verdict.length > 0) {
    console.error(`load run FAILED: ${verdict.join('; ')}`);
    process.exit(1);
  }
  console.log('load run: passed');
}

function sum(map) {
  let total = 0;
  for (const count of map.values()) total += count;
  return total;
}

main().catch((error) => {
  console.error(`load run FAILED: ${error.stack ?? error}`);
  process.exit(1);
});
