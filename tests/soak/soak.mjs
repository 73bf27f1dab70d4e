// Crash soak: the headless program on a temporary data folder, four LAN clients taking orders
// the way a busy evening does (open a table, add and change lines, send to the kitchen, pay in
// cash and by card, refund, put cash in and take it out), and the program killed with SIGKILL at
// random moments. After every restart the file is checked:
//   - PRAGMA integrity_check and foreign_key_check are clean;
//   - every command that answered 200 before the kill is in the file, exactly as answered; the
//     one command of each client that was still waiting may have happened or not, wholly;
//   - each order's total is the sum of its counted lines, its paid amount the sum of its
//     payments, and no payment is refunded beyond its amount;
//   - the open cash session's expected cash, as the program reports it, equals the float plus
//     cash payments, plus cash in, less cash out, less cash refunds, both as the file holds them
//     and as the clients were told.
//
// Usage: node tests/soak/soak.mjs [--kills N] [--binary PATH] [--seed N] [--keep]
// Node 20, no packages: global fetch for the LAN, the sqlite3 program for reading the file.

import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, chmodSync, mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

// ---- settings -------------------------------------------------------------------------------

function parseArgs(argv) {
  const options = { kills: 10, binary: 'build/zelvorin', seed: Date.now() % 1000000, keep: false };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '--kills') options.kills = Number(argv[++i]);
    else if (flag === '--binary') options.binary = argv[++i];
    else if (flag === '--seed') options.seed = Number(argv[++i]);
    else if (flag === '--keep') options.keep = true;
    else throw new Error(`unknown argument ${flag}`);
  }
  if (!Number.isInteger(options.kills) || options.kills < 1)
    throw new Error('--kills needs a count');
  return options;
}

const options = parseArgs(process.argv.slice(2));
const CLIENTS = 4;
// The seeded administrator's PIN; the program reads the same setting at its first start.
const ADMIN_PIN = process.env.ZELVORIN_ADMIN_PIN ?? '6071';
const OPENING_FLOAT = 50000;
// How long the clients work before the kill, in milliseconds: short enough that kills land in
// every phase of a visit, long enough that work piles up between them.
const MIN_RUN_MS = 80;
const MAX_RUN_MS = 1200;
// A safety net for a program that never comes up or never answers; not a measure of anything.
const START_TIMEOUT_MS = 30000;
const REQUEST_TIMEOUT_MS = 30000;

// A small deterministic generator, so that a failing run can be repeated with its seed.
let randomState = options.seed >>> 0 || 1;
function random() {
  randomState ^= randomState << 13;
  randomState >>>= 0;
  randomState ^= randomState >>> 17;
  randomState ^= randomState << 5;
  randomState >>>= 0;
  return randomState / 4294967296;
}
const randomInt = (low, high) => low + Math.floor(random() * (high - low + 1));
const pick = (list) => list[Math.floor(random() * list.length)];

// ---- the program ------------------------------------------------------------------------------

const work = mkdtempSync(join(tmpdir(), 'zelvorin-soak-'));
const dataHome = join(work, 'data');
const home = join(work, 'home');
mkdirSync(dataHome, { recursive: true });
mkdirSync(home, { recursive: true });
const databasePath = join(dataHome, 'com.zelvorin.app', 'zelvorin.db');
// A copy of the program, so that a rebuild during the run cannot swap it between two starts.
const binary = join(work, 'zelvorin');
copyFileSync(resolve(options.binary), binary);
chmodSync(binary, 0o755);

// Starts the program and answers it with its LAN port once it says where it listens.
function startProgram() {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(binary, ['--headless'], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, HOME: home, ZELVORIN_LAN_PORT: '0' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    let errors = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the program did not start: ${output}${errors}`));
    }, START_TIMEOUT_MS);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)/.exec(output);
      if (match) {
        clearTimeout(timer);
        resolvePromise({ child, port: Number(match[1]) });
      }
    });
    child.stderr.on('data', (chunk) => {
      errors += chunk;
      child.errorOutput = errors;
    });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(new Error(`the program could not start: ${error.message}`));
    });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the program ended at start (${code ?? signal}): ${output}${errors}`));
    });
  });
}

function killProgram(child) {
  return new Promise((resolvePromise) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolvePromise();
      return;
    }
    child.removeAllListeners('exit');
    child.on('exit', () => resolvePromise());
    child.kill('SIGKILL');
  });
}

// ---- the LAN clients --------------------------------------------------------------------------

// The outcome of one call: ok with the answer, refused with the program's text (a definite "no"),
// or lost (the connection broke, so the command may or may not have happened).
class Lost extends Error {}

async function post(port, cookie, cmd, args) {
  const headers = { 'content-type': 'application/json' };
  if (cookie) headers.cookie = cookie;
  let response;
  try {
    response = await fetch(`http://127.0.0.1:${port}/api/command`, {
      method: 'POST',
      headers,
      body: JSON.stringify({ cmd, args }),
      signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    });
  } catch (error) {
    throw new Lost(`${cmd}: ${error.message}`);
  }
  let body;
  try {
    body = await response.json();
  } catch (error) {
    throw new Lost(`${cmd}: answer cut off (${error.message})`);
  }
  return { status: response.status, body, setCookie: response.headers.get('set-cookie') };
}

async function login(port) {
  const answer = await post(port, null, 'verify_pin', { pin_code: ADMIN_PIN });
  if (answer.status !== 200 || !answer.setCookie) {
    throw new Error(`login failed (${answer.status}): ${JSON.stringify(answer.body)}`);
  }
  return answer.setCookie.split(';')[0];
}

// ---- what the clients were told ---------------------------------------------------------------

// Per order, the state of its last answer that the client received: lines by id, payments by id,
// refunded sums by payment. `uncertain` is the one command on it whose answer was lost, if any.
const orders = new Map();
// The drawer as the clients were told: float, cash payments, cash moves and cash refunds.
const drawer = { float: 0, cash: 0 };
// Cash moves by their unique reason, with their signed effect; and the reasons answered 200.
const movesAcked = new Set();
// Lost commands of this round, to be settled against the file after the restart.
let lost = [];
// Orders a lost open_or_get_order may have created, which nobody was told about.
let possibleUnknownOrders = 0;
const counts = {
  answered: 0,
  refused: 0,
  lost: 0,
  kills: 0,
  orders: 0,
  payments: 0,
  refunds: 0,
  moves: 0,
  lines: 0,
};
let reasonNumber = 0;

function snapshotOf(details) {
  const items = new Map();
  for (const item of details.items) {
    items.set(item.id, {
      quantity: item.quantity,
      status: item.status,
      product_id: item.product_id,
    });
  }
  const payments = new Map();
  for (const payment of details.payments) {
    payments.set(payment.id, {
      amount: payment.amount_kurus,
      method: payment.method,
      refunded: payment.refunded_kurus,
    });
  }
  return {
    status: details.order.status,
    items,
    payments,
    remaining: details.order.remaining_kurus,
  };
}

function remember(details) {
  const id = details.order.id;
  const known = orders.get(id);
  if (!known) counts.orders += 1;
  orders.set(id, { snapshot: snapshotOf(details), uncertain: null });
}

// One client: its own tables, so that only it changes its orders.
class Client {
  constructor(index, tables, products) {
    this.index = index;
    this.tables = tables;
    this.products = products;
    this.port = 0;
    this.cookie = null;
    this.stopped = false;
  }

  // Runs one command. Answers the body on 200, null on a refusal; throws Lost when the answer
  // never came, after noting what may have happened.
  async call(cmd, args, effect) {
    let answer;
    try {
      answer = await post(this.port, this.cookie, cmd, args);
    } catch (error) {
      if (error instanceof Lost) {
        counts.lost += 1;
        lost.push({ cmd, args, ...effect });
        if (effect.orderId !== undefined && orders.has(effect.orderId)) {
          orders.get(effect.orderId).uncertain = { cmd, args, ...effect };
        }
        if (cmd === 'open_or_get_order') possibleUnknownOrders += 1;
      }
      throw error;
    }
    if (answer.status === 200) {
      counts.answered += 1;
      return answer.body;
    }
    if (answer.status >= 500 && answer.status !== 503) {
      throw new Error(`${cmd} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
    }
    counts.refused += 1;
    return null;
  }

  async visit() {
    const table = pick(this.tables);
    let details = await this.call('open_or_get_order', { table_id: table }, {});
    if (!details) return;
    remember(details);
    const orderId = details.order.id;

    const update = (next) => {
      if (next) {
        remember(next);
        details = next;
      }
      return next;
    };

    for (let n = randomInt(1, 3); n > 0; n -= 1) {
      const product = pick(this.products);
      const quantity = randomInt(1, 2);
      if (
        update(
          await this.call(
            'add_order_item',
            { order_id: orderId, product_id: product, quantity },
            { orderId, product, quantity },
          ),
        )
      ) {
        counts.lines += 1;
      }
    }
    const pending = details.items.filter((item) => item.status === 'PENDING');
    if (pending.length > 0 && random() < 0.5) {
      const item = pick(pending);
      const quantity = randomInt(1, 4);
      update(
        await this.call(
          'set_pending_quantity',
          { item_id: item.id, quantity },
          { orderId, itemId: item.id, quantity },
        ),
      );
    }
    if (details.items.some((item) => item.status === 'PENDING')) {
      update(await this.call('send_to_kitchen', { order_id: orderId }, { orderId }));
    }
    // Some tables stay open for another round before they pay.
    if (random() < 0.25 || details.order.remaining_kurus <= 0) return;

    const payments = [];
    let remaining = details.order.remaining_kurus;
    if (remaining > 1 && random() < 0.35) {
      const part = Math.floor(remaining / 2);
      payments.push({ amount: part, method: 'CARD' });
      remaining -= part;
    }
    payments.push({ amount: remaining, method: random() < 0.5 ? 'CASH' : 'CARD' });
    for (const payment of payments) {
      const outcome = await this.call(
        'add_payment',
        { order_id: orderId, amount_kurus: payment.amount, method: payment.method },
        { orderId, amount: payment.amount, method: payment.method },
      );
      if (!outcome) return;
      update(outcome.order);
      counts.payments += 1;
      if (payment.method === 'CASH') drawer.cash += payment.amount;
    }
    if (details.order.status === 'CLOSED' && random() < 0.3) {
      const payment = pick(details.payments);
      const left = payment.amount_kurus - payment.refunded_kurus;
      if (left > 0) {
        const amount = randomInt(1, Math.max(1, Math.floor(left / 2)));
        const reason = `iade ${++reasonNumber}`;
        const refunded = await this.call(
          'refund_payment',
          { payment_id: payment.id, amount_kurus: amount, reason },
          { orderId, paymentId: payment.id, amount, method: payment.method },
        );
        if (update(refunded)) {
          counts.refunds += 1;
          if (payment.method === 'CASH') drawer.cash -= amount;
        }
      }
    }
    if (random() < 0.25) {
      const kind = random() < 0.6 ? 'IN' : 'OUT';
      const amount = randomInt(100, 2000);
      const reason = `kasa ${kind} ${++reasonNumber}`;
      const status = await this.call(
        'record_cash_move',
        { kind, amount_kurus: amount, reason },
        { move: { kind, amount, reason } },
      );
      if (status) {
        counts.moves += 1;
        movesAcked.add(reason);
        drawer.cash += kind === 'IN' ? amount : -amount;
      }
    }
  }

  async run() {
    while (!this.stopped) {
      try {
        await this.visit();
      } catch (error) {
        if (error instanceof Lost) return;
        throw error;
      }
    }
  }
}

// ---- reading the file -------------------------------------------------------------------------

function sql(query) {
  const result = spawnSync('sqlite3', ['-bail', '-json', databasePath, query], {
    encoding: 'utf8',
  });
  if (result.error) throw new Error(`sqlite3 could not run: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
  const text = result.stdout.trim();
  return text === '' ? [] : JSON.parse(text);
}

function sameMap(a, b, compare) {
  if (a.size !== b.size) return false;
  for (const [key, value] of a) {
    if (!b.has(key) || !compare(value, b.get(key))) return false;
  }
  return true;
}
const sameItem = (x, y) => x.quantity === y.quantity && x.status === y.status;
const samePayment = (x, y) => x.amount === y.amount && x.refunded === y.refunded;

// The file's state of every order, in the shape of snapshotOf.
function fileOrders() {
  const result = new Map();
  for (const row of sql('SELECT id, status FROM orders')) {
    result.set(row.id, { status: row.status, items: new Map(), payments: new Map() });
  }
  for (const row of sql('SELECT id, order_id, quantity, status, product_id FROM order_items')) {
    result.get(row.order_id).items.set(row.id, {
      quantity: row.quantity,
      status: row.status,
      product_id: row.product_id,
    });
  }
  for (const row of sql(`SELECT p.id, p.order_id, p.amount_kurus, p.method,
      (SELECT COALESCE(SUM(r.amount_kurus), 0) FROM refunds r WHERE r.payment_id = p.id) AS refunded
      FROM payments p`)) {
    result.get(row.order_id).payments.set(row.id, {
      amount: row.amount_kurus,
      method: row.method,
      refunded: row.refunded,
    });
  }
  return result;
}

// Whether the file's order is what the lost command would have made of the answered state.
function lostCommandExplains(cmd, told, found) {
  const { args } = cmd;
  switch (cmd.cmd) {
    case 'add_order_item': {
      if (found.status !== told.status || !sameMap(told.payments, found.payments, samePayment))
        return false;
      const added = [...found.items.keys()].filter((id) => !told.items.has(id));
      if (added.length > 1) return false;
      let grown = 0;
      for (const [id, item] of told.items) {
        const now = found.items.get(id);
        if (!now || now.status !== item.status) return false;
        if (now.quantity === item.quantity) continue;
        if (now.quantity !== item.quantity + args.quantity || item.status !== 'PENDING')
          return false;
        grown += 1;
      }
      if (added.length === 1) {
        const line = found.items.get(added[0]);
        return (
          grown === 0 && line.product_id === args.product_id && line.quantity === args.quantity
        );
      }
      return grown === 1;
    }
    case 'set_pending_quantity': {
      if (found.status !== told.status || !sameMap(told.payments, found.payments, samePayment))
        return false;
      if (found.items.size !== told.items.size) return false;
      for (const [id, item] of told.items) {
        const now = found.items.get(id);
        if (!now || now.status !== item.status) return false;
        if (
          now.quantity !== item.quantity &&
          !(id === args.item_id && now.quantity === args.quantity)
        )
          return false;
      }
      return true;
    }
    case 'send_to_kitchen': {
      if (found.status !== told.status || !sameMap(told.payments, found.payments, samePayment))
        return false;
      if (found.items.size !== told.items.size) return false;
      for (const [id, item] of told.items) {
        const now = found.items.get(id);
        if (!now || now.quantity !== item.quantity) return false;
        const expected = item.status === 'PENDING' ? 'SENT_TO_KITCHEN' : item.status;
        if (now.status !== expected) return false;
      }
      return true;
    }
    case 'add_payment': {
      if (!sameMap(told.items, found.items, sameItem)) return false;
      const added = [...found.payments.keys()].filter((id) => !told.payments.has(id));
      if (added.length !== 1) return false;
      const payment = found.payments.get(added[0]);
      if (payment.amount !== args.amount_kurus || payment.method !== args.method) return false;
      for (const [id, value] of told.payments) {
        if (!samePayment(value, found.payments.get(id) ?? {})) return false;
      }
      return found.status === 'OPEN' || found.status === 'CLOSED';
    }
    case 'refund_payment': {
      if (found.status !== told.status || !sameMap(told.items, found.items, sameItem)) return false;
      if (found.payments.size !== told.payments.size) return false;
      for (const [id, value] of told.payments) {
        const now = found.payments.get(id);
        if (!now || now.amount !== value.amount) return false;
        const expected =
          id === args.payment_id ? value.refunded + args.amount_kurus : value.refunded;
        if (now.refunded !== expected) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

function sameAsTold(told, found) {
  return (
    found.status === told.status &&
    sameMap(told.items, found.items, sameItem) &&
    sameMap(told.payments, found.payments, samePayment)
  );
}

// Checks the file after a restart and settles the lost commands of the round against it.
async function checkAfterRestart(port, cookie, round) {
  const failures = [];
  const fail = (text) => failures.push(`after kill ${round}: ${text}`);

  const integrity = sql('PRAGMA integrity_check');
  if (integrity.length !== 1 || integrity[0].integrity_check !== 'ok') {
    fail(`integrity_check: ${JSON.stringify(integrity)}`);
  }
  const foreign = sql('PRAGMA foreign_key_check');
  if (foreign.length !== 0) fail(`foreign_key_check: ${JSON.stringify(foreign)}`);

  // Every order the clients were told about, as told, or as its one lost command left it.
  const found = fileOrders();
  for (const [id, known] of orders) {
    const now = found.get(id);
    if (!now) {
      fail(`order ${id} answered 200 but is not in the file`);
      continue;
    }
    const told = known.snapshot;
    if (sameAsTold(told, now)) continue;
    if (known.uncertain && lostCommandExplains(known.uncertain, told, now)) continue;
    fail(
      `order ${id} differs from its last answer: told ${JSON.stringify(serialise(told))}, ` +
        `file ${JSON.stringify(serialise(now))}, lost ${JSON.stringify(known.uncertain)}`,
    );
  }
  const unknown = [...found.keys()].filter((id) => !orders.has(id));
  if (unknown.length > possibleUnknownOrders) {
    fail(`orders nobody was told about: ${unknown.join(', ')}`);
  }

  // The money rules over the whole file.
  const badTotals = sql(`SELECT o.id, o.total_kurus,
      (SELECT COALESCE(SUM(i.quantity * (i.unit_price_kurus + COALESCE((SELECT SUM(m.price_delta_kurus)
          FROM order_item_modifiers m WHERE m.order_item_id = i.id), 0))), 0)
       FROM order_items i WHERE i.order_id = o.id AND i.status != 'VOID' AND i.is_comp = 0) AS lines
      FROM orders o WHERE o.status != 'CANCELLED' AND o.total_kurus != lines`);
  for (const row of badTotals) fail(`order ${row.id} total ${row.total_kurus}, lines ${row.lines}`);
  const badPaid = sql(`SELECT o.id, o.paid_kurus,
      (SELECT COALESCE(SUM(p.amount_kurus), 0) FROM payments p WHERE p.order_id = o.id) AS paid
      FROM orders o WHERE o.paid_kurus != paid`);
  for (const row of badPaid) fail(`order ${row.id} paid ${row.paid_kurus}, payments ${row.paid}`);
  const overRefunded = sql(`SELECT p.id FROM payments p
      WHERE (SELECT COALESCE(SUM(r.amount_kurus), 0) FROM refunds r WHERE r.payment_id = p.id) > p.amount_kurus`);
  for (const row of overRefunded) fail(`payment ${row.id} refunded beyond its amount`);
  const unsettled = sql(`SELECT id FROM orders
      WHERE status = 'CLOSED' AND paid_kurus + discount_kurus < total_kurus`);
  for (const row of unsettled) fail(`order ${row.id} closed but not paid`);
  const doubled = sql(`SELECT table_id FROM orders WHERE status = 'OPEN' AND table_id IS NOT NULL
      GROUP BY table_id HAVING COUNT(*) > 1`);
  for (const row of doubled) fail(`table ${row.table_id} has two open orders`);

  // Settle the lost commands: whatever the file shows they did now counts as told.
  const moveCounts = new Map(
    sql('SELECT reason, COUNT(*) AS n FROM cash_moves GROUP BY reason').map((row) => [
      row.reason,
      row.n,
    ]),
  );
  for (const command of lost) {
    if (command.move) {
      const n = moveCounts.get(command.move.reason) ?? 0;
      if (n > 1) fail(`cash move "${command.move.reason}" booked ${n} times`);
      if (n === 1)
        drawer.cash += command.move.kind === 'IN' ? command.move.amount : -command.move.amount;
    } else if (command.cmd === 'add_payment' && command.method === 'CASH') {
      const told = orders.get(command.orderId)?.snapshot;
      const now = found.get(command.orderId);
      if (told && now && now.payments.size > told.payments.size) drawer.cash += command.amount;
    } else if (command.cmd === 'refund_payment' && command.method === 'CASH') {
      const told = orders.get(command.orderId)?.snapshot.payments.get(command.paymentId);
      const now = found.get(command.orderId)?.payments.get(command.paymentId);
      if (told && now && now.refunded > told.refunded) drawer.cash -= command.amount;
    }
  }
  for (const reason of movesAcked) {
    const n = moveCounts.get(reason) ?? 0;
    if (n !== 1) fail(`cash move "${reason}" answered 200 but is in the file ${n} times`);
  }
  movesAcked.clear();

  // The drawer three ways: the program's answer, the file by the rule, and what the clients know.
  const sessions = sql(`SELECT s.id, s.opening_float_kurus
        + (SELECT COALESCE(SUM(p.amount_kurus), 0) FROM payments p
           WHERE p.method = 'CASH' AND p.created_at >= s.opened_at)
        + (SELECT COALESCE(SUM(m.amount_kurus), 0) FROM cash_moves m WHERE m.session_id = s.id AND m.kind = 'IN')
        - (SELECT COALESCE(SUM(m.amount_kurus), 0) FROM cash_moves m WHERE m.session_id = s.id AND m.kind = 'OUT')
        - (SELECT COALESCE(SUM(r.amount_kurus), 0) FROM refunds r WHERE r.session_id = s.id AND r.method = 'CASH')
        AS expected
      FROM cash_sessions s WHERE s.status = 'OPEN'`);
  if (sessions.length !== 1) {
    fail(`${sessions.length} open cash sessions`);
  } else {
    const status = await post(port, cookie, 'get_cash_status', {});
    const reported = status.body.expected_cash_kurus;
    const known = drawer.float + drawer.cash;
    if (reported !== sessions[0].expected || sessions[0].expected !== known) {
      fail(`expected cash: program ${reported}, file ${sessions[0].expected}, clients ${known}`);
    }
  }

  // From here on the file is what the clients know: the next round starts from it.
  for (const [id, now] of found) {
    const known = orders.get(id);
    if (known) {
      known.snapshot = {
        ...known.snapshot,
        status: now.status,
        items: now.items,
        payments: now.payments,
      };
    } else {
      orders.set(id, {
        snapshot: { status: now.status, items: now.items, payments: now.payments },
        uncertain: null,
      });
    }
    orders.get(id).uncertain = null;
  }
  lost = [];
  possibleUnknownOrders = 0;
  return failures;
}

function serialise(state) {
  return { status: state.status, items: [...state.items], payments: [...state.payments] };
}

// ---- the run ----------------------------------------------------------------------------------

async function prepare(port) {
  const cookie = await login(port);
  const status = await post(port, cookie, 'get_cash_status', {});
  if (status.body.session === null) {
    const opened = await post(port, cookie, 'open_cash_session', {
      opening_float_kurus: OPENING_FLOAT,
    });
    if (opened.status !== 200)
      throw new Error(`the cash session did not open: ${JSON.stringify(opened.body)}`);
  }
  const [session] = sql(`SELECT opening_float_kurus FROM cash_sessions WHERE status = 'OPEN'`);
  drawer.float = session.opening_float_kurus;

  const floor = await post(port, cookie, 'get_zones_with_tables', {});
  const tables = floor.body.flatMap((zone) => zone.tables.map((table) => table.id));
  // Products whose category asks for no modifier choice, so that a plain add is a valid order.
  const products = sql(`SELECT p.id FROM products p WHERE p.is_active = 1 AND NOT EXISTS
      (SELECT 1 FROM category_modifier_groups g WHERE g.category_id = p.category_id)`).map(
    (row) => row.id,
  );
  if (tables.length < CLIENTS || products.length === 0) {
    throw new Error(`not enough tables (${tables.length}) or products (${products.length})`);
  }
  return Array.from(
    { length: CLIENTS },
    (_, index) =>
      new Client(
        index,
        tables.filter((_, n) => n % CLIENTS === index),
        products,
      ),
  );
}

async function main() {
  console.log(`soak: ${options.kills} kills, seed ${options.seed}, folder ${work}`);
  const failures = [];
  let { child, port } = await startProgram();
  const clients = await prepare(port);

  for (let round = 1; round <= options.kills && failures.length === 0; round += 1) {
    for (const client of clients) {
      client.port = port;
      client.cookie = await login(port);
      client.stopped = false;
    }
    const running = clients.map((client) => client.run());
    await new Promise((done) => setTimeout(done, randomInt(MIN_RUN_MS, MAX_RUN_MS)));
    // The program must still be running when it is killed: one that ended by itself crashed.
    if (child.exitCode !== null || child.signalCode !== null) {
      failures.push(
        `round ${round}: the program ended by itself (${child.exitCode ?? child.signalCode}): ` +
          `${child.errorOutput ?? ''}`,
      );
    }
    await killProgram(child);
    counts.kills += 1;
    for (const client of clients) client.stopped = true;
    const ended = await Promise.allSettled(running);
    for (const outcome of ended) {
      if (outcome.status === 'rejected')
        failures.push(`round ${round}: ${outcome.reason.stack ?? outcome.reason}`);
    }

    ({ child, port } = await startProgram());
    const cookie = await login(port);
    failures.push(...(await checkAfterRestart(port, cookie, round)));
  }
  await killProgram(child);

  const [rows] =
    sql(`SELECT (SELECT COUNT(*) FROM orders) AS orders, (SELECT COUNT(*) FROM payments) AS payments,
      (SELECT COUNT(*) FROM refunds) AS refunds, (SELECT COUNT(*) FROM cash_moves) AS moves,
      (SELECT COUNT(*) FROM order_items) AS lines`);
  console.log(
    `soak: ${counts.kills} kills; answered ${counts.answered}, refused ${counts.refused}, ` +
      `lost at a kill ${counts.lost}; in the file ${rows.orders} orders, ${rows.lines} lines, ` +
      `${rows.payments} payments, ${rows.refunds} refunds, ${rows.moves} cash moves`,
  );
  if (failures.length > 0) {
    for (const failure of failures) console.error(`soak FAILED ${failure}`);
    console.error(`soak: data folder kept at ${work} (seed ${options.seed})`);
    process.exit(1);
  }
  if (!options.keep) rmSync(work, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(`soak FAILED: ${error.stack ?? error}`);
  console.error(`soak: data folder kept at ${work} (seed ${options.seed})`);
  process.exit(1);
});
