// Crash soak: the headless program on a temporary data folder, four LAN clients working the way a
// busy evening does, and the program killed with SIGKILL at random moments. The clients open
// tables, add and change lines, send to the kitchen, pay in cash, by card, on the customer's
// account and with gift cards, spend and earn points, refund, put cash in and take it out, collect
// debt, sell and top up gift cards, answer the guests' requests, take deliveries through to the
// door, and record purchases, counts and waste; beside them the guests post requests from the
// tables' QR pages and baskets from the kiosk over the public routes. Each client owns its
// tables, one customer and its gift cards, so that it alone changes them and knows what they hold.
// After every restart the file is checked:
//   - PRAGMA integrity_check and foreign_key_check are clean;
//   - every command that answered 200 before the kill is in the file, exactly as answered; the
//     one command of each client that was still waiting may have happened or not, wholly;
//   - each order's total is the sum of its counted lines, its paid amount the sum of its
//     payments, and no payment is refunded beyond its amount;
//   - the open cash session's expected cash, as the program reports it, equals the float plus
//     cash payments, plus cash in, less cash out, less cash refunds, both as the file holds them
//     and as the clients were told;
//   - every account payment has exactly one debt move of its amount and every gift-card payment
//     exactly one card move, and each refund of them exactly one reversal of its amount;
//   - each customer's debt and points and each gift card's balance are what the clients were
//     last told (a card's balance is also the sum of its moves);
//   - each product's stock is its figure at the start plus its stock moves since, and every
//     purchase, count and waste has its moves; every purchase and waste answered 200 is stored
//     once;
//   - no call number is used twice in a day, every kiosk order answered 200 is stored with its
//     number, no guest request is stored twice and every order request answered 200 is stored;
//   - every delivery and every answered guest request has the status the clients were told.
//
// With --plant the run plants one fault for each of the checks above that came with the
// customers, guests and stock (a balance changed, a move doubled or dropped, a call number
// reused...) in the file between a kill and the restart, and passes only when every one of them
// is caught.
//
// Usage: node tests/soak/soak.mjs [--kills N] [--binary PATH] [--seed N] [--keep] [--plant]
// Node 20, no packages: global fetch for the LAN, the sqlite3 program for reading the file.

import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, chmodSync, mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { seededRandom } from './seeded_random.mjs';

// ---- settings -------------------------------------------------------------------------------

function parseArgs(argv) {
  const options = {
    kills: 10,
    binary: 'build/zelvorin',
    seed: Date.now() % 1000000,
    keep: false,
    plant: false,
  };
  for (let i = 0; i < argv.length; i += 1) {
    const flag = argv[i];
    if (flag === '--kills') options.kills = Number(argv[++i]);
    else if (flag === '--binary') options.binary = argv[++i];
    else if (flag === '--seed') options.seed = Number(argv[++i]);
    else if (flag === '--keep') options.keep = true;
    else if (flag === '--plant') options.plant = true;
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
// The share of an order's net that its customer earns as points.
const POINTS_PERCENT = 5;
// The stock that the tracked products start with, and the range a count sets them to.
const TRACKED_PRODUCTS = 3;
const START_STOCK = 100000;
// How long the clients work before the kill, in milliseconds: short enough that kills land in
// every phase of a visit, long enough that work piles up between them.
const MIN_RUN_MS = 80;
const MAX_RUN_MS = 1200;
// A safety net for a program that never comes up or never answers; not a measure of anything.
const START_TIMEOUT_MS = 30000;
const REQUEST_TIMEOUT_MS = 30000;
// The local day of the program's call numbers starts at midnight UTC+3.
const LOCAL_OFFSET_SECONDS = 10800;

const { random, randomInt, pick } = seededRandom(options.seed);

// floor((a × b + floor(c / 2)) / c) for c above 0, else 0: the program's rounding of a share.
function mulDivRound(a, b, c) {
  if (c <= 0) return 0;
  const numerator = BigInt(a) * BigInt(b) + BigInt(Math.floor(c / 2));
  const divisor = BigInt(c);
  let quotient = numerator / divisor;
  if (numerator % divisor !== 0n && numerator < 0n) quotient -= 1n;
  return Number(quotient);
}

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

// The program last started, so that a run that stops on an error does not leave it running.
let current = null;

// Starts the program and answers it with its LAN port once it says where it listens.
function startProgram() {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(binary, ['--headless'], {
      // The guests' routes are loaded on purpose: their rate limits are lifted.
      env: {
        ...process.env,
        XDG_DATA_HOME: dataHome,
        HOME: home,
        ZELVORIN_LAN_PORT: '0',
        ZELVORIN_LOAD_RUN_GUEST_LIMITS: 'off',
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    current = child;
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

async function send(port, path, cookie, body, name) {
  const headers = { 'content-type': 'application/json' };
  if (cookie) headers.cookie = cookie;
  let response;
  try {
    response = await fetch(`http://127.0.0.1:${port}${path}`, {
      method: 'POST',
      headers,
      body: JSON.stringify(body),
      signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    });
  } catch (error) {
    throw new Lost(`${name}: ${error.message}`);
  }
  let answer;
  try {
    answer = await response.json();
  } catch (error) {
    throw new Lost(`${name}: answer cut off (${error.message})`);
  }
  return { status: response.status, body: answer, setCookie: response.headers.get('set-cookie') };
}

const post = (port, cookie, cmd, args) => send(port, '/api/command', cookie, { cmd, args }, cmd);

// A module action outside the clients (preparation and checks); its refusal is a failure.
async function action(port, cookie, name, payload) {
  const answer = await post(port, cookie, 'module', { action: name, payload });
  if (answer.status !== 200) {
    throw new Error(`${name} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
  }
  return answer.body;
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
// refunded sums by payment, the customer and the points. `uncertain` is the one command on it
// whose answer was lost, if any.
const orders = new Map();
// The drawer as the clients were told: float, cash payments, cash moves and cash refunds.
const drawer = { float: 0, cash: 0 };
// Cash moves by their unique reason, with their signed effect; and the reasons answered 200.
const movesAcked = new Set();
// Lost commands of this round, to be settled against the file after the restart.
let lost = [];
// Orders a lost command may have created, which nobody was told about.
let possibleUnknownOrders = 0;
// Each client's customer: debt and points as the clients were told. Per order, the points it
// earned on closing and those its refunds took back; per gift-card payment, its card.
const customers = new Map();
const earnedPoints = new Map();
const takenPoints = new Map();
const cardOfPayment = new Map();
// Gift cards by id: balance as told and the client that owns it. A lost gift-card payment's card,
// by its order.
const cards = new Map();
const lostPaymentCard = new Map();
// Kiosk orders answered 200 this round, by order id, with their call numbers.
const kioskAcked = new Map();
// Guest requests: the notes of order requests answered 200, and the status of every request a
// client answered.
const guestOrdersAcked = new Set();
const requestStatus = new Map();
// Deliveries by order id with the status as told.
const deliveries = new Map();
// Purchases by document number and waste by reason, answered 200.
const purchasesAcked = new Set();
const wasteAcked = new Set();
// Every product's stock before the clients began, and the last stock move then.
const stockStart = { figures: new Map(), lastMove: 0 };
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
  guest: 0,
  kiosk: 0,
  deliveries: 0,
  cards: 0,
  collections: 0,
  stock: 0,
  checkMs: 0,
};
let reasonNumber = 0;

const emptySnapshot = () => ({
  status: 'OPEN',
  items: new Map(),
  payments: new Map(),
  customer: null,
  points: 0,
  total: 0,
  discount: 0,
  paid: 0,
});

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
    customer: details.order.customer_id ?? null,
    points: details.order.points_kurus,
    total: details.order.total_kurus,
    discount: Math.min(details.order.discount_kurus, details.order.total_kurus),
    paid: details.order.paid_kurus,
  };
}

const refundedOf = (snapshot) =>
  [...snapshot.payments.values()].reduce((sum, payment) => sum + payment.refunded, 0);

// What an order's change from one state to the next means for its customer and gift cards: an
// account payment is debt, a gift-card payment leaves its card, a refund of either gives it back,
// closing books the points used and earned, and a refund takes back its share of those earned.
function applyTenders(orderId, before, after) {
  const customer = after.customer === null ? null : customers.get(after.customer);
  for (const [id, payment] of after.payments) {
    const old = before.payments.get(id);
    const taken = old ? 0 : payment.amount;
    const given = payment.refunded - (old ? old.refunded : 0);
    if (payment.method === 'ACCOUNT' && customer) customer.debt += taken - given;
    if (payment.method === 'GIFT_CARD') {
      if (!old && lostPaymentCard.has(orderId) && !cardOfPayment.has(id)) {
        cardOfPayment.set(id, lostPaymentCard.get(orderId));
      }
      const card = cards.get(cardOfPayment.get(id));
      if (card) card.balance += given - taken;
    }
  }
  if (!customer) return;
  if (before.status !== 'CLOSED' && after.status === 'CLOSED') {
    const earned = mulDivRound(after.total - after.discount, POINTS_PERCENT, 100);
    earnedPoints.set(orderId, earned);
    customer.points += earned - after.points;
  }
  const refunded = refundedOf(after);
  if (after.status === 'CLOSED' && refunded > refundedOf(before)) {
    const due = mulDivRound(refunded, earnedPoints.get(orderId) ?? 0, after.paid);
    const taken = takenPoints.get(orderId) ?? 0;
    const back = Math.max(0, due - taken);
    takenPoints.set(orderId, taken + back);
    customer.points -= back;
  }
}

function remember(details) {
  const id = details.order.id;
  const known = orders.get(id);
  if (!known) counts.orders += 1;
  const next = snapshotOf(details);
  applyTenders(id, known ? known.snapshot : emptySnapshot(), next);
  orders.set(id, { snapshot: next, uncertain: null });
}

// One client: its own tables, customer and gift cards, so that only it changes them.
class Client {
  constructor(index, tables, products, world) {
    this.index = index;
    this.tables = tables;
    this.products = products;
    this.world = world;
    this.customer = world.customers[index];
    this.port = 0;
    this.cookie = null;
    this.stopped = false;
    // Deliveries of this client that have not reached the door yet: order id → status.
    this.openDeliveries = new Map();
  }

  // Runs one request. Answers the body on 200 (an empty object for null), null on a refusal; throws Lost when the answer
  // never came, after noting what may have happened.
  async attempt(name, path, body, args, effect, cookie = this.cookie) {
    let answer;
    try {
      answer = await send(this.port, path, cookie, body, name);
    } catch (error) {
      if (error instanceof Lost) {
        counts.lost += 1;
        lost.push({ cmd: name, args, ...effect });
        if (effect.orderId !== undefined && orders.has(effect.orderId)) {
          orders.get(effect.orderId).uncertain = { cmd: name, args, ...effect };
        }
        if (effect.mayCreateOrder) possibleUnknownOrders += 1;
      }
      throw error;
    }
    if (answer.status === 200) {
      counts.answered += 1;
      // Some actions answer null: still a yes.
      return answer.body ?? {};
    }
    if (answer.status >= 500 && answer.status !== 503) {
      throw new Error(`${name} answered ${answer.status}: ${JSON.stringify(answer.body)}`);
    }
    counts.refused += 1;
    return null;
  }

  call(cmd, args, effect) {
    return this.attempt(cmd, '/api/command', { cmd, args }, args, effect);
  }

  module(name, payload, effect) {
    return this.attempt(
      name,
      '/api/command',
      { cmd: 'module', args: { action: name, payload } },
      payload,
      effect,
    );
  }

  // The guests' routes carry no cookie.
  guest(name, path, body, effect) {
    return this.attempt(name, path, body, body, effect, null);
  }

  ownCard(least) {
    const owned = [...cards.entries()].filter(
      ([, card]) => card.owner === this.index && card.balance >= least,
    );
    return owned.length === 0 ? null : pick(owned);
  }

  // Answers one open guest request of the table: an order request is accepted onto the table's
  // order or rejected, a call or a bill request rejected (seen).
  async answerGuest(table, orderId, update) {
    const open = await this.module('qr_requests', null, {});
    const mine = (open ?? []).filter((request) => request.table_id === table);
    if (mine.length === 0) return;
    const request = mine[0];
    const accept = request.kind === 'ORDER' && random() < 0.6;
    const status = accept ? 'ACCEPTED' : 'REJECTED';
    const effect = { request: { id: request.id, status } };
    if (accept) {
      effect.orderId = orderId;
      effect.items = request.items.map((item) => ({
        product_id: item.product_id,
        quantity: item.quantity,
      }));
    }
    const answered = await this.module('answer_qr', { id: request.id, accept }, effect);
    if (!answered) return;
    requestStatus.set(request.id, status);
    if (accept) update(answered.order);
  }

  async tableVisit() {
    const table = pick(this.tables);
    let details = await this.call(
      'open_or_get_order',
      { table_id: table },
      {
        mayCreateOrder: true,
      },
    );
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

    if (random() < 0.6) await this.answerGuest(table, orderId, update);
    if (random() < 0.5 && details.order.customer_id == null) {
      update(
        (
          await this.module(
            'set_order_customer',
            { order_id: orderId, customer_id: this.customer },
            { orderId },
          )
        )?.order,
      );
    }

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

    const withCustomer = details.order.customer_id === this.customer;
    const points = customers.get(this.customer).points;
    if (withCustomer && points > 0 && details.order.remaining_kurus > 1 && random() < 0.4) {
      const amount = Math.min(randomInt(1, points), details.order.remaining_kurus - 1);
      update(
        (
          await this.module(
            'redeem_points',
            { order_id: orderId, amount_kurus: amount },
            { orderId, amount },
          )
        )?.order,
      );
    }

    const payments = [];
    let remaining = details.order.remaining_kurus;
    if (remaining > 1 && random() < (withCustomer ? 0.6 : 0.35)) {
      const part = Math.floor(remaining / 2);
      payments.push({
        amount: part,
        method: withCustomer ? pick(['ACCOUNT', 'GIFT_CARD']) : 'CARD',
      });
      remaining -= part;
    }
    const last = random();
    payments.push({
      amount: remaining,
      method:
        withCustomer && last < 0.4 ? pick(['ACCOUNT', 'GIFT_CARD']) : last < 0.7 ? 'CASH' : 'CARD',
    });
    // A gift card pays what it holds, the card the rest.
    const planned = [];
    for (const payment of payments) {
      if (payment.method !== 'GIFT_CARD') {
        planned.push(payment);
        continue;
      }
      const card = this.ownCard(1);
      if (!card) {
        planned.push({ amount: payment.amount, method: 'ACCOUNT' });
      } else if (card[1].balance >= payment.amount) {
        planned.push({ ...payment, card });
      } else {
        planned.push({ amount: card[1].balance, method: 'GIFT_CARD', card });
        planned.push({ amount: payment.amount - card[1].balance, method: 'CARD' });
      }
    }
    for (const payment of planned) {
      let outcome;
      if (payment.method === 'ACCOUNT' || payment.method === 'GIFT_CARD') {
        const payload = { order_id: orderId, amount_kurus: payment.amount, method: payment.method };
        const card = payment.card ?? null;
        if (card) {
          payload.gift_code = card[1].code;
          lostPaymentCard.set(orderId, card[0]);
        }
        const paid = await this.module('pay', payload, {
          orderId,
          amount: payment.amount,
          method: payment.method,
        });
        lostPaymentCard.delete(orderId);
        if (!paid) return;
        if (card) {
          const added = paid.order.payments.filter(
            (entry) => !orders.get(orderId).snapshot.payments.has(entry.id),
          );
          for (const entry of added) cardOfPayment.set(entry.id, card[0]);
        }
        outcome = paid;
      } else {
        outcome = await this.call(
          'add_payment',
          { order_id: orderId, amount_kurus: payment.amount, method: payment.method },
          { orderId, amount: payment.amount, method: payment.method },
        );
        if (!outcome) return;
      }
      update(outcome.order);
      counts.payments += 1;
      if (payment.method === 'CASH') drawer.cash += payment.amount;
    }
    if (details.order.status === 'CLOSED' && random() < (withCustomer ? 0.5 : 0.3)) {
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

  basket() {
    return Array.from({ length: randomInt(1, 3) }, () => ({
      product_id: pick(this.products),
      quantity: randomInt(1, 3),
    }));
  }

  // A guest at one of the client's tables: an order from the menu, or a call for the waiter or
  // the bill, each with a note of its own.
  async guestRequest() {
    const table = pick(this.tables);
    const note = `istek ${++reasonNumber}`;
    const kind = random() < 0.7 ? 'ORDER' : pick(['WAITER', 'BILL']);
    const body = { kind, note };
    if (kind === 'ORDER') body.items = this.basket();
    const answer = await this.guest(
      'guest_request',
      `/api/qr/${this.world.tokens.get(table)}`,
      body,
      {},
    );
    if (answer && kind === 'ORDER') guestOrdersAcked.add(note);
    if (answer) counts.guest += 1;
  }

  async kioskOrder() {
    const answer = await this.guest(
      'kiosk_order',
      `/api/kiosk/${this.world.kioskKey}`,
      { items: this.basket(), note: `kiosk ${++reasonNumber}` },
      { mayCreateOrder: true },
    );
    if (!answer) return;
    kioskAcked.set(answer.order_id, answer.call_no);
    counts.kiosk += 1;
  }

  // A delivery by phone: a new one gets its lines, an open one moves on to the kitchen, the road
  // and the door, where it is paid.
  async delivery() {
    let orderId;
    if (this.openDeliveries.size > 0 && random() < 0.6) {
      orderId = pick([...this.openDeliveries.keys()]);
    } else {
      const created = await this.module(
        'create_delivery',
        {
          name: `paket ${++reasonNumber}`,
          phone: '',
          address: 'Deneme sokak 1',
          channel: 'PHONE',
          note: '',
          external_no: '',
        },
        { mayCreateOrder: true },
      );
      if (!created) return;
      remember(created.order);
      orderId = created.order.order.id;
      deliveries.set(orderId, 'NEW');
      this.openDeliveries.set(orderId, 'NEW');
      counts.deliveries += 1;
      for (let n = randomInt(1, 2); n > 0; n -= 1) {
        const product = pick(this.products);
        const quantity = randomInt(1, 2);
        const added = await this.call(
          'add_order_item',
          { order_id: orderId, product_id: product, quantity },
          { orderId, product, quantity },
        );
        if (added) remember(added);
      }
    }
    const order = orders.get(orderId).snapshot;
    const status = this.openDeliveries.get(orderId);
    if (status === 'DELIVERED') {
      if (order.status === 'OPEN' && order.remaining > 0) {
        const method = random() < 0.5 ? 'CASH' : 'CARD';
        const paid = await this.call(
          'add_payment',
          { order_id: orderId, amount_kurus: order.remaining, method },
          { orderId, amount: order.remaining, method },
        );
        if (!paid) return;
        remember(paid.order);
        counts.payments += 1;
        if (method === 'CASH') drawer.cash += order.remaining;
      }
      this.openDeliveries.delete(orderId);
      return;
    }
    const next = { NEW: 'PREPARING', PREPARING: 'ON_WAY', ON_WAY: 'DELIVERED' }[status];
    const payload = { order_id: orderId, status: next };
    if (next === 'ON_WAY') payload.courier_id = this.world.courier;
    const moved = await this.module('update_delivery', payload, {
      orderId,
      delivery: { orderId, status: next },
    });
    if (!moved) return;
    remember(moved.order);
    deliveries.set(orderId, next);
    this.openDeliveries.set(orderId, next);
  }

  async sellGiftCard() {
    const amount = randomInt(2000, 60000);
    const method = random() < 0.5 ? 'CASH' : 'CARD';
    const owned = this.ownCard(0);
    if (owned && random() < 0.5) {
      const [id, card] = owned;
      const sold = await this.module(
        'sell_gift_card',
        { code: card.code, amount_kurus: amount, method, note: '' },
        { card: { id, amount, method } },
      );
      if (!sold) return;
      if (sold.balance_kurus !== card.balance + amount) {
        throw new Error(
          `card ${id} topped up to ${sold.balance_kurus}, not ${card.balance + amount}`,
        );
      }
      card.balance = sold.balance_kurus;
    } else {
      const note = `kart ${++reasonNumber}`;
      const sold = await this.module(
        'sell_gift_card',
        { code: '', amount_kurus: amount, method, note },
        { newCard: { note, amount, method, owner: this.index } },
      );
      if (!sold) return;
      cards.set(sold.id, { balance: sold.balance_kurus, code: sold.code, owner: this.index });
    }
    counts.cards += 1;
    if (method === 'CASH') drawer.cash += amount;
  }

  async collectDebt() {
    const customer = customers.get(this.customer);
    if (customer.debt <= 0) return;
    const amount = randomInt(1, customer.debt);
    const method = random() < 0.5 ? 'CASH' : 'CARD';
    const answer = await this.module(
      'collect_debt',
      { customer_id: this.customer, amount_kurus: amount, method },
      { collection: { customer: this.customer, amount, method } },
    );
    if (!answer) return;
    if (answer.debt_kurus !== customer.debt - amount || answer.points_kurus !== customer.points) {
      throw new Error(
        `customer ${this.customer} after collecting ${amount}: told debt ${answer.debt_kurus} ` +
          `points ${answer.points_kurus}, the clients expected ${customer.debt - amount} and ` +
          `${customer.points}`,
      );
    }
    customer.debt = answer.debt_kurus;
    counts.collections += 1;
    if (method === 'CASH') drawer.cash += amount;
  }

  // Goods bought, a shelf counted, or something thrown away, on one of the tracked products.
  async stockWork() {
    const product = pick(this.world.tracked);
    const choice = random();
    if (choice < 0.4) {
      const qty = randomInt(1, 50);
      const doc = `alış ${++reasonNumber}`;
      const saved = await this.module(
        'save_purchase',
        {
          supplier_id: this.world.supplier,
          lines: [{ item_kind: 'PRODUCT', item_id: product, qty, cost_kurus: qty * 150 }],
          doc_no: doc,
          paid: random() < 0.5 ? 'NONE' : 'BANK',
        },
        { purchase: doc },
      );
      if (saved) purchasesAcked.add(doc);
    } else if (choice < 0.7) {
      const reason = `fire ${++reasonNumber}`;
      const wasted = await this.module(
        'record_waste',
        { item_kind: 'PRODUCT', item_id: product, qty: randomInt(1, 5), reason },
        { waste: reason },
      );
      if (wasted) wasteAcked.add(reason);
    } else {
      await this.module(
        'record_count',
        {
          lines: [
            {
              item_kind: 'PRODUCT',
              item_id: product,
              counted: randomInt(START_STOCK - 500, START_STOCK + 500),
            },
          ],
        },
        {},
      );
    }
    counts.stock += 1;
  }

  async visit() {
    const choice = random();
    if (choice < 0.45) await this.tableVisit();
    else if (choice < 0.56) await this.guestRequest();
    else if (choice < 0.64) await this.kioskOrder();
    else if (choice < 0.74) await this.delivery();
    else if (choice < 0.81) await this.sellGiftCard();
    else if (choice < 0.87) await this.collectDebt();
    else await this.stockWork();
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

// The restarted program may be writing (its start-up work, a background pass), so a read waits
// for the lock rather than failing at once.
function sqlite(query, bail) {
  const args = [bail, '-cmd', '.timeout 10000', '-json', databasePath, query];
  const result = spawnSync('sqlite3', args, {
    encoding: 'utf8',
  });
  if (result.error) throw new Error(`sqlite3 could not run: ${result.error.message}`);
  if (result.status !== 0) throw new Error(`sqlite3 failed: ${result.stderr}`);
  const text = result.stdout.trim();
  return text === '' ? [] : JSON.parse(text);
}
const sql = (query) => sqlite(query, '-bail');

// One sqlite3 process for every read of a check, so that a check pays for one start of it rather
// than one per query. Each query is followed by a marker row, which ends its answer.
const END_OF_ANSWER = '[{"soak_marker":1}]\n';
class FileReader {
  constructor() {
    this.child = spawn('sqlite3', ['-json', '-cmd', '.timeout 10000', databasePath], {
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.output = '';
    this.errors = '';
    this.waiting = null;
    // Decoded as a stream, so that a character split between two chunks stays one character.
    this.child.stdout.setEncoding('utf8');
    this.child.stderr.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      this.output += chunk;
      this.settle();
    });
    this.child.stderr.on('data', (chunk) => {
      this.errors += chunk;
      this.settle();
    });
    this.child.on('error', (error) => {
      this.errors += `sqlite3 could not run: ${error.message}`;
      this.settle();
    });
  }

  settle() {
    if (!this.waiting) return;
    const { resolvePromise, reject } = this.waiting;
    if (this.errors !== '') {
      this.waiting = null;
      reject(new Error(`sqlite3 failed: ${this.errors}`));
      return;
    }
    const end = this.output.indexOf(END_OF_ANSWER);
    if (end < 0) return;
    const text = this.output.slice(0, end).trim();
    this.output = this.output.slice(end + END_OF_ANSWER.length);
    this.waiting = null;
    resolvePromise(text === '' ? [] : JSON.parse(text));
  }

  query(text) {
    return new Promise((resolvePromise, reject) => {
      this.waiting = { resolvePromise, reject };
      this.child.stdin.write(`${text};\nSELECT 1 AS soak_marker;\n`);
    });
  }

  close() {
    this.child.stdin.end();
  }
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
async function fileOrders(read) {
  const result = new Map();
  for (const row of await read(`SELECT id, status, customer_id, points_kurus, total_kurus,
      MIN(discount_kurus, total_kurus) AS discount, paid_kurus,
      MAX(0, total_kurus - MIN(discount_kurus, total_kurus) - paid_kurus) AS remaining
      FROM orders`)) {
    result.set(row.id, {
      status: row.status,
      items: new Map(),
      payments: new Map(),
      remaining: row.remaining,
      customer: row.customer_id,
      points: row.points_kurus,
      total: row.total_kurus,
      discount: row.discount,
      paid: row.paid_kurus,
    });
  }
  for (const row of await read(
    'SELECT id, order_id, quantity, status, product_id FROM order_items',
  )) {
    result.get(row.order_id).items.set(row.id, {
      quantity: row.quantity,
      status: row.status,
      product_id: row.product_id,
    });
  }
  for (const row of await read(`SELECT p.id, p.order_id, p.amount_kurus, p.method,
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

// The lines a lost command added, beside those the answered state held: per product, the new
// lines and what the waiting lines grew by (a line of the same product joins a waiting one)
// come to the quantities of `wanted`; no line shrank or was voided.
function addedLinesMatch(told, found, wanted) {
  const left = new Map();
  for (const line of wanted) {
    left.set(line.product_id, (left.get(line.product_id) ?? 0) + line.quantity);
  }
  const take = (product, quantity) => left.set(product, (left.get(product) ?? 0) - quantity);
  for (const [id, item] of told.items) {
    const now = found.items.get(id);
    if (!now || now.status === 'VOID' || now.quantity < item.quantity) return false;
    if (now.status !== item.status && item.status !== 'PENDING') return false;
    if (now.quantity > item.quantity) {
      if (item.status !== 'PENDING') return false;
      take(item.product_id, now.quantity - item.quantity);
    }
  }
  for (const [id, line] of found.items) {
    if (!told.items.has(id)) take(line.product_id, line.quantity);
  }
  return [...left.values()].every((quantity) => quantity === 0);
}

// Whether the file's order is what the lost command would have made of the answered state.
function lostCommandExplains(cmd, told, found) {
  const { args } = cmd;
  const keepsCustomer = found.customer === told.customer && found.points === told.points;
  switch (cmd.cmd) {
    case 'add_order_item': {
      if (!keepsCustomer) return false;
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
      if (!keepsCustomer) return false;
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
    // A delivery moving on sends its waiting lines to the kitchen and changes nothing else of
    // its order.
    case 'update_delivery':
    case 'send_to_kitchen': {
      if (!keepsCustomer) return false;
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
    case 'pay':
    case 'add_payment': {
      if (!keepsCustomer) return false;
      if (!sameMap(told.items, found.items, sameItem)) {
        // Closing sends the waiting lines to the kitchen.
        if (found.status !== 'CLOSED' || !addedLinesMatch(told, found, [])) return false;
      }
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
      if (!keepsCustomer) return false;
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
    case 'set_order_customer':
      return (
        found.status === told.status &&
        found.customer === args.customer_id &&
        found.points === 0 &&
        sameMap(told.items, found.items, sameItem) &&
        sameMap(told.payments, found.payments, samePayment)
      );
    case 'redeem_points':
      return (
        found.status === told.status &&
        found.customer === told.customer &&
        found.points === args.amount_kurus &&
        sameMap(told.items, found.items, sameItem) &&
        sameMap(told.payments, found.payments, samePayment)
      );
    case 'answer_qr':
      return (
        keepsCustomer &&
        found.status === told.status &&
        sameMap(told.payments, found.payments, samePayment) &&
        addedLinesMatch(told, found, cmd.items)
      );
    default:
      return false;
  }
}

function sameAsTold(told, found) {
  return (
    found.status === told.status &&
    found.customer === told.customer &&
    found.points === told.points &&
    sameMap(told.items, found.items, sameItem) &&
    sameMap(told.payments, found.payments, samePayment)
  );
}

// How many times each text of a column is stored, as a map.
async function tally(read, query) {
  return new Map((await read(query)).map((row) => [row.key, row.n]));
}

// Checks the file after a restart and settles the lost commands of the round against it. Every
// failure starts with the name of its check in brackets.
async function checkAfterRestart(port, cookie, round) {
  const reader = new FileReader();
  try {
    return await checkFile(port, cookie, round, (query) => reader.query(query));
  } finally {
    reader.close();
  }
}

async function checkFile(port, cookie, round, read) {
  const failures = [];
  const fail = (check, text) => failures.push(`after kill ${round}: [${check}] ${text}`);

  const integrity = await read('PRAGMA integrity_check');
  if (integrity.length !== 1 || integrity[0].integrity_check !== 'ok') {
    fail('integrity', `integrity_check: ${JSON.stringify(integrity)}`);
  }
  const foreign = await read('PRAGMA foreign_key_check');
  if (foreign.length !== 0) fail('integrity', `foreign_key_check: ${JSON.stringify(foreign)}`);

  // Every order the clients were told about, as told, or as its one lost command left it.
  const found = await fileOrders(read);
  for (const [id, known] of orders) {
    const now = found.get(id);
    if (!now) {
      fail('orders', `order ${id} answered 200 but is not in the file`);
      continue;
    }
    const told = known.snapshot;
    if (sameAsTold(told, now)) continue;
    if (known.uncertain && lostCommandExplains(known.uncertain, told, now)) continue;
    fail(
      'orders',
      `order ${id} differs from its last answer: told ${JSON.stringify(serialise(told))}, ` +
        `file ${JSON.stringify(serialise(now))}, lost ${JSON.stringify(known.uncertain)}`,
    );
  }
  const unknown = [...found.keys()].filter((id) => !orders.has(id) && !kioskAcked.has(id));
  if (unknown.length > possibleUnknownOrders) {
    fail('orders', `orders nobody was told about: ${unknown.join(', ')}`);
  }

  // The money rules over the whole file.
  const badTotals = await read(`SELECT o.id, o.total_kurus,
      (SELECT COALESCE(SUM(i.quantity * (i.unit_price_kurus + COALESCE((SELECT SUM(m.price_delta_kurus)
          FROM order_item_modifiers m WHERE m.order_item_id = i.id), 0))), 0)
       FROM order_items i WHERE i.order_id = o.id AND i.status != 'VOID' AND i.is_comp = 0) AS lines
      FROM orders o WHERE o.status != 'CANCELLED' AND o.total_kurus != lines`);
  for (const row of badTotals)
    fail('money', `order ${row.id} total ${row.total_kurus}, lines ${row.lines}`);
  const badPaid = await read(`SELECT o.id, o.paid_kurus,
      (SELECT COALESCE(SUM(p.amount_kurus), 0) FROM payments p WHERE p.order_id = o.id) AS paid
      FROM orders o WHERE o.paid_kurus != paid`);
  for (const row of badPaid)
    fail('money', `order ${row.id} paid ${row.paid_kurus}, payments ${row.paid}`);
  const overRefunded = await read(`SELECT p.id FROM payments p
      WHERE (SELECT COALESCE(SUM(r.amount_kurus), 0) FROM refunds r WHERE r.payment_id = p.id) > p.amount_kurus`);
  for (const row of overRefunded) fail('money', `payment ${row.id} refunded beyond its amount`);
  const unsettled = await read(`SELECT id FROM orders
      WHERE status = 'CLOSED' AND paid_kurus + discount_kurus < total_kurus`);
  for (const row of unsettled) fail('money', `order ${row.id} closed but not paid`);
  const doubled =
    await read(`SELECT table_id FROM orders WHERE status = 'OPEN' AND table_id IS NOT NULL
      GROUP BY table_id HAVING COUNT(*) > 1`);
  for (const row of doubled) fail('orders', `table ${row.table_id} has two open orders`);

  // Settle the lost commands of the drawer: whatever the file shows they did now counts as told.
  const moveCounts = await tally(
    read,
    'SELECT reason AS key, COUNT(*) AS n FROM cash_moves GROUP BY reason',
  );
  for (const command of lost) {
    if (command.move) {
      const n = moveCounts.get(command.move.reason) ?? 0;
      if (n > 1) fail('drawer', `cash move "${command.move.reason}" booked ${n} times`);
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
    if (n !== 1) fail('drawer', `cash move "${reason}" answered 200 but is in the file ${n} times`);
  }
  movesAcked.clear();

  // The kiosk orders answered 200, with the numbers the guests were given.
  const kioskRows = new Map(
    (
      await read(`SELECT id, call_no, customer_label, source FROM orders WHERE source = 'KIOSK'`)
    ).map((row) => [row.id, row]),
  );
  for (const [id, callNo] of kioskAcked) {
    const row = kioskRows.get(id);
    if (!row || row.call_no !== callNo || row.customer_label !== `Kiosk #${callNo}`) {
      fail('kiosk', `kiosk order ${id} answered number ${callNo}, file ${JSON.stringify(row)}`);
    }
  }
  kioskAcked.clear();

  // From here on the file's orders are what the clients know: the next round starts from them,
  // and what a lost command did to an order now counts for its customer and gift cards.
  for (const [id, now] of found) {
    const known = orders.get(id);
    applyTenders(id, known ? known.snapshot : emptySnapshot(), now);
    if (!known) counts.orders += 1;
    orders.set(id, { snapshot: now, uncertain: null });
  }
  lostPaymentCard.clear();

  // Every customer tender has its one booking and every refund of one its one reversal, each of
  // the payment's or the refund's amount; no other payment has a booking.
  const tenders = await read(`WITH
      debt AS (SELECT payment_id,
          SUM(delta_kurus > 0) AS charges, SUM(MAX(delta_kurus, 0)) AS charged,
          SUM(delta_kurus < 0) AS backs, -SUM(MIN(delta_kurus, 0)) AS back
        FROM customer_moves WHERE kind = 'DEBT' AND payment_id IS NOT NULL GROUP BY payment_id),
      card AS (SELECT payment_id,
          SUM(delta_kurus < 0) AS spends, -SUM(MIN(delta_kurus, 0)) AS spent,
          SUM(delta_kurus > 0) AS backs, SUM(MAX(delta_kurus, 0)) AS back
        FROM gift_moves WHERE payment_id IS NOT NULL GROUP BY payment_id),
      refund AS (SELECT payment_id, COUNT(*) AS refunds, SUM(amount_kurus) AS refunded
        FROM refunds GROUP BY payment_id)
      SELECT p.id, p.method, p.amount_kurus AS amount,
        COALESCE(refund.refunds, 0) AS refunds, COALESCE(refund.refunded, 0) AS refunded,
        COALESCE(debt.charges, 0) AS charges, COALESCE(debt.charged, 0) AS charged,
        COALESCE(debt.backs, 0) AS debt_backs, COALESCE(debt.back, 0) AS debt_back,
        COALESCE(card.spends, 0) AS spends, COALESCE(card.spent, 0) AS spent,
        COALESCE(card.backs, 0) AS card_backs, COALESCE(card.back, 0) AS card_back
      FROM payments p
      LEFT JOIN debt ON debt.payment_id = p.id
      LEFT JOIN card ON card.payment_id = p.id
      LEFT JOIN refund ON refund.payment_id = p.id`);
  for (const row of tenders) {
    const account = row.method === 'ACCOUNT';
    const gift = row.method === 'GIFT_CARD';
    if (account && (row.charges !== 1 || row.charged !== row.amount)) {
      fail(
        'account-move',
        `account payment ${row.id} of ${row.amount}: ${row.charges} debt moves of ${row.charged}`,
      );
    } else if (!account && row.charges + row.debt_backs > 0) {
      fail('account-move', `${row.method} payment ${row.id} has debt moves`);
    }
    if (gift && (row.spends !== 1 || row.spent !== row.amount)) {
      fail(
        'gift-move',
        `gift-card payment ${row.id} of ${row.amount}: ${row.spends} card moves of ${row.spent}`,
      );
    } else if (!gift && row.spends + row.card_backs > 0) {
      fail('gift-move', `${row.method} payment ${row.id} has card moves`);
    }
    const backs = account ? row.debt_backs : row.card_backs;
    const back = account ? row.debt_back : row.card_back;
    if ((account || gift) && (backs !== row.refunds || back !== row.refunded)) {
      fail(
        'refund-reversal',
        `${row.method} payment ${row.id}: ${row.refunds} refunds of ${row.refunded}, ` +
          `${backs} reversals of ${back}`,
      );
    }
  }

  // Lost collections and gift-card sales: the file shows whether they happened.
  const fileCustomers = new Map(
    (
      await read(`SELECT c.id,
        (SELECT COALESCE(SUM(delta_kurus), 0) FROM customer_moves m WHERE m.customer_id = c.id
           AND m.kind = 'DEBT') AS debt,
        (SELECT COALESCE(SUM(delta_kurus), 0) FROM customer_moves m WHERE m.customer_id = c.id
           AND m.kind = 'POINTS') AS points
        FROM customers c`)
    ).map((row) => [row.id, row]),
  );
  const fileCards = new Map(
    (
      await read(`SELECT g.id, g.code, g.note, g.balance_kurus AS balance,
        (SELECT COALESCE(SUM(delta_kurus), 0) FROM gift_moves m WHERE m.card_id = g.id) AS moved
        FROM gift_cards g`)
    ).map((row) => [row.id, row]),
  );
  for (const command of lost) {
    if (command.collection) {
      const { customer, amount, method } = command.collection;
      const model = customers.get(customer);
      if (fileCustomers.get(customer)?.debt === model.debt - amount) {
        model.debt -= amount;
        if (method === 'CASH') drawer.cash += amount;
      }
    } else if (command.card) {
      const { id, amount, method } = command.card;
      const model = cards.get(id);
      if (fileCards.get(id)?.balance === model.balance + amount) {
        model.balance += amount;
        if (method === 'CASH') drawer.cash += amount;
      }
    } else if (command.newCard) {
      const { note, amount, method, owner } = command.newCard;
      const made = [...fileCards.values()].filter((card) => card.note === note);
      if (made.length > 1)
        fail('card-balance', `the card sold as "${note}" is stored ${made.length} times`);
      if (made.length === 1) {
        cards.set(made[0].id, { balance: amount, code: made[0].code, owner });
        if (method === 'CASH') drawer.cash += amount;
      }
    }
  }

  // Each customer's balances and each card's, as the clients were told.
  for (const [id, model] of customers) {
    const row = fileCustomers.get(id);
    if (!row || row.debt !== model.debt || row.points !== model.points) {
      fail(
        'customer-balance',
        `customer ${id}: file debt ${row?.debt} points ${row?.points}, ` +
          `told debt ${model.debt} points ${model.points}`,
      );
      if (row) Object.assign(model, { debt: row.debt, points: row.points });
    }
  }
  for (const [id, row] of fileCards) {
    const model = cards.get(id);
    if (!model) {
      fail('card-balance', `gift card ${id} ("${row.note}") was sold to nobody's knowledge`);
    } else if (row.balance !== model.balance || row.moved !== row.balance) {
      fail(
        'card-balance',
        `gift card ${id}: file ${row.balance}, its moves ${row.moved}, told ${model.balance}`,
      );
    }
  }

  // Stock: each product's figure is where it started plus its moves, every purchase line of a
  // tracked product, count difference and waste has its move, and those answered 200 are stored
  // once.
  const stockRows = await read(`SELECT p.id, p.stock_qty,
      (SELECT COALESCE(SUM(m.delta), 0) FROM stock_moves m WHERE m.product_id = p.id
         AND m.id > ${stockStart.lastMove}) AS moved
      FROM products p`);
  for (const row of stockRows) {
    const start = stockStart.figures.get(row.id) ?? 0;
    if (row.stock_qty !== start + row.moved) {
      fail(
        'stock',
        `product ${row.id}: stock ${row.stock_qty}, start ${start} plus moves ${row.moved}`,
      );
    }
  }
  const [pairs] = await read(`SELECT
      (SELECT COUNT(*) FROM stock_moves WHERE reason = 'ALIS' AND id > ${stockStart.lastMove}) AS bought,
      (SELECT COUNT(*) FROM purchase_lines) AS lines,
      (SELECT COUNT(*) FROM stock_moves WHERE reason = 'FIRE' AND id > ${stockStart.lastMove}) AS thrown,
      (SELECT COUNT(*) FROM stock_adjustments WHERE kind = 'WASTE') AS wastes,
      (SELECT COUNT(*) FROM stock_moves WHERE reason = 'SAYIM' AND id > ${stockStart.lastMove}) AS counted,
      (SELECT COUNT(*) FROM stock_adjustments WHERE kind = 'COUNT') AS differences`);
  if (
    pairs.bought !== pairs.lines ||
    pairs.thrown !== pairs.wastes ||
    pairs.counted !== pairs.differences
  ) {
    fail('stock', `moves and records disagree: ${JSON.stringify(pairs)}`);
  }
  const purchaseCounts = await tally(
    read,
    'SELECT doc_no AS key, COUNT(*) AS n FROM purchases GROUP BY doc_no',
  );
  const wasteCounts = await tally(
    read,
    `SELECT reason AS key, COUNT(*) AS n FROM stock_adjustments WHERE kind = 'WASTE' GROUP BY reason`,
  );
  for (const [doc, n] of purchaseCounts) {
    if (n > 1) fail('stock', `purchase "${doc}" stored ${n} times`);
  }
  for (const [reason, n] of wasteCounts) {
    if (n > 1) fail('stock', `waste "${reason}" stored ${n} times`);
  }
  for (const doc of purchasesAcked) {
    if (purchaseCounts.get(doc) !== 1)
      fail('stock', `purchase "${doc}" answered 200 but is not stored`);
  }
  for (const reason of wasteAcked) {
    if (wasteCounts.get(reason) !== 1)
      fail('stock', `waste "${reason}" answered 200 but is not stored`);
  }

  // Call numbers: one per order and local day.
  const reused = await read(`SELECT (created_at + ${LOCAL_OFFSET_SECONDS}) / 86400 AS day, call_no,
      COUNT(*) AS n FROM orders WHERE call_no IS NOT NULL GROUP BY day, call_no HAVING n > 1`);
  for (const row of reused) {
    fail('call-number', `call number ${row.call_no} used ${row.n} times on day ${row.day}`);
  }

  // Guest requests: none stored twice, every order request answered 200 stored, every request a
  // client answered with the status it was told (a lost answer may have landed or not).
  const requestCounts = await tally(
    read,
    'SELECT note AS key, COUNT(*) AS n FROM qr_requests GROUP BY note',
  );
  for (const [note, n] of requestCounts) {
    if (n > 1) fail('guest-request', `guest request "${note}" stored ${n} times`);
  }
  for (const note of guestOrdersAcked) {
    if (requestCounts.get(note) !== 1) {
      fail('guest-request', `guest order "${note}" answered 200 but is not stored`);
    }
  }
  const statuses = new Map(
    (await read('SELECT id, status FROM qr_requests')).map((row) => [row.id, row.status]),
  );
  for (const command of lost) {
    if (command.request && statuses.get(command.request.id) === command.request.status) {
      requestStatus.set(command.request.id, command.request.status);
    }
  }
  for (const [id, status] of requestStatus) {
    if (statuses.get(id) !== status) {
      fail('guest-request', `guest request ${id} answered ${status}, file ${statuses.get(id)}`);
    }
  }

  // Deliveries, each at the status the clients were told or the one its lost update asked for.
  const deliveryRows = new Map(
    (await read('SELECT order_id, status FROM deliveries')).map((row) => [
      row.order_id,
      row.status,
    ]),
  );
  for (const command of lost) {
    if (
      command.delivery &&
      deliveryRows.get(command.delivery.orderId) === command.delivery.status
    ) {
      deliveries.set(command.delivery.orderId, command.delivery.status);
    }
  }
  for (const [orderId, row] of deliveryRows) {
    if (!deliveries.has(orderId) && orders.has(orderId) && row === 'NEW') {
      // A delivery whose creation was lost joins the known ones as the file holds it.
      deliveries.set(orderId, row);
    }
  }
  for (const [orderId, status] of deliveries) {
    if (deliveryRows.get(orderId) !== status) {
      fail('delivery', `delivery ${orderId} told ${status}, file ${deliveryRows.get(orderId)}`);
    }
  }

  // The drawer three ways: the program's answer, the file by the rule, and what the clients know.
  const sessions = await read(`SELECT s.id, s.opening_float_kurus
        + (SELECT COALESCE(SUM(p.amount_kurus), 0) FROM payments p
           WHERE p.method = 'CASH' AND p.created_at >= s.opened_at)
        + (SELECT COALESCE(SUM(m.amount_kurus), 0) FROM cash_moves m WHERE m.session_id = s.id AND m.kind = 'IN')
        - (SELECT COALESCE(SUM(m.amount_kurus), 0) FROM cash_moves m WHERE m.session_id = s.id AND m.kind = 'OUT')
        - (SELECT COALESCE(SUM(r.amount_kurus), 0) FROM refunds r WHERE r.session_id = s.id AND r.method = 'CASH')
        AS expected
      FROM cash_sessions s WHERE s.status = 'OPEN'`);
  if (sessions.length !== 1) {
    fail('drawer', `${sessions.length} open cash sessions`);
  } else {
    const status = await post(port, cookie, 'get_cash_status', {});
    const reported = status.body.expected_cash_kurus;
    const known = drawer.float + drawer.cash;
    if (reported !== sessions[0].expected || sessions[0].expected !== known) {
      fail(
        'drawer',
        `expected cash: program ${reported}, file ${sessions[0].expected}, clients ${known}`,
      );
    }
  }

  lost = [];
  possibleUnknownOrders = 0;
  return failures;
}

function serialise(state) {
  return {
    status: state.status,
    customer: state.customer,
    points: state.points,
    items: [...state.items],
    payments: [...state.payments],
  };
}

// ---- planted faults ---------------------------------------------------------------------------

// One fault per check of the customers, guests and stock, written into the file of the killed
// program, or null while the file does not yet hold what they are planted on.
function plantFaults() {
  const one = (query) => sql(query)[0] ?? null;
  const account = one(`SELECT p.id, m.customer_id FROM payments p
      JOIN customer_moves m ON m.payment_id = p.id AND m.kind = 'DEBT'
      WHERE p.method = 'ACCOUNT' ORDER BY p.id LIMIT 1`);
  const gift = one(`SELECT p.id, m.card_id FROM payments p JOIN gift_moves m ON m.payment_id = p.id
      WHERE p.method = 'GIFT_CARD' ORDER BY p.id LIMIT 1`);
  const twins = one(`SELECT MIN(id) AS first, MAX(id) AS second FROM orders
      WHERE call_no IS NOT NULL GROUP BY (created_at + ${LOCAL_OFFSET_SECONDS}) / 86400
      HAVING COUNT(*) > 1 LIMIT 1`);
  const request = one('SELECT id FROM qr_requests ORDER BY id LIMIT 1');
  const session = one(`SELECT id FROM cash_sessions WHERE status = 'OPEN'`);
  if (!account || !gift || !twins || !request || !session) return null;
  // The balances are changed on a customer and a card that the other faults leave alone, so
  // that each fault has to be caught by its own check.
  const card = one(`SELECT id FROM gift_cards WHERE id != ${gift.card_id} ORDER BY id LIMIT 1`);
  const customer = [...customers.keys()].find((id) => id !== account.customer_id);
  const delivery = deliveries.keys().next().value;
  const purchase = purchasesAcked.values().next().value;
  const answered = [...requestStatus.keys()].find((id) => id !== request.id);
  if (!card || delivery === undefined || purchase === undefined || answered === undefined) {
    return null;
  }
  const product = stockStart.tracked[0];
  const now = Math.floor(Date.now() / 1000);
  sqlite(
    `BEGIN;
    INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, method, order_id,
        payment_id, staff_id, created_at)
      SELECT customer_id, kind, delta_kurus, reason, method, order_id, payment_id, staff_id,
        created_at FROM customer_moves
      WHERE payment_id = ${account.id} AND kind = 'DEBT' AND delta_kurus > 0 LIMIT 1;
    DELETE FROM gift_moves WHERE payment_id = ${gift.id} AND delta_kurus < 0;
    INSERT INTO refunds (payment_id, order_id, session_id, amount_kurus, method, reason, staff_id,
        approved_by_staff_id, created_at)
      SELECT id, order_id, ${session.id}, 1, method, 'ekilmiş iade', NULL, NULL, ${now}
      FROM payments WHERE id = ${account.id};
    INSERT INTO customer_moves (customer_id, kind, delta_kurus, reason, created_at)
      VALUES (${customer}, 'POINTS', 7, 'Kazanılan', ${now});
    UPDATE gift_cards SET balance_kurus = balance_kurus + 5 WHERE id = ${card.id};
    UPDATE products SET stock_qty = stock_qty + 3 WHERE id = ${product};
    UPDATE orders SET call_no = (SELECT call_no FROM orders WHERE id = ${twins.first})
      WHERE id = ${twins.second};
    INSERT INTO qr_requests (table_id, kind, note, items, status, created_at, handled_by)
      SELECT table_id, kind, note, items, status, created_at, handled_by FROM qr_requests
      WHERE id = ${request.id};
    UPDATE qr_requests SET status = 'OPEN' WHERE id = ${answered};
    UPDATE deliveries SET status = 'CANCELLED' WHERE order_id = ${delivery};
    UPDATE purchases SET doc_no = doc_no || ' (2)' WHERE doc_no = '${purchase}';
    COMMIT;`,
    '-bail',
  );
  // Each with the start of the failure that names it.
  return [
    {
      fault: `a second debt move for account payment ${account.id}`,
      caught: `[account-move] account payment ${account.id} `,
    },
    {
      fault: `the card move of gift-card payment ${gift.id} dropped`,
      caught: `[gift-move] gift-card payment ${gift.id} `,
    },
    {
      fault: `a refund of payment ${account.id} without its reversal`,
      caught: `[refund-reversal] ACCOUNT payment ${account.id}:`,
    },
    {
      fault: `7 points given to customer ${customer}`,
      caught: `[customer-balance] customer ${customer}:`,
    },
    {
      fault: `5 kuruş added to gift card ${card.id}`,
      caught: `[card-balance] gift card ${card.id}:`,
    },
    { fault: `3 pieces added to product ${product}`, caught: `[stock] product ${product}:` },
    {
      fault: `order ${twins.second} given the number of ${twins.first}`,
      caught: '[call-number] call number ',
    },
    {
      fault: `guest request ${request.id} stored again`,
      caught: '[guest-request] guest request "',
    },
    {
      fault: `guest request ${answered} opened again`,
      caught: `[guest-request] guest request ${answered} answered`,
    },
    {
      fault: `delivery ${delivery} cancelled behind the clients' backs`,
      caught: `[delivery] delivery ${delivery} told`,
    },
    {
      fault: `purchase "${purchase}" renamed`,
      caught: `[stock] purchase "${purchase}" answered 200`,
    },
  ];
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

  // The guests' pages and the kiosk switched on, points earned on every order, no birthdays.
  const settings = await action(port, cookie, 'settings', null);
  const saved = await action(port, cookie, 'save_settings', {
    ...settings,
    qr_menu: true,
    qr_ordering: true,
    kiosk: true,
    kiosk_send: true,
    points_percent: POINTS_PERCENT,
    birthday_percent: 0,
  });
  const tokens = new Map(
    (await action(port, cookie, 'qr_tables', null)).map((row) => [row.table_id, row.token]),
  );

  const floor = await post(port, cookie, 'get_zones_with_tables', {});
  const tables = floor.body.flatMap((zone) => zone.tables.map((table) => table.id));
  // Products whose category asks for no modifier choice, so that a plain add is a valid order.
  const products = sql(`SELECT p.id FROM products p WHERE p.is_active = 1 AND NOT EXISTS
      (SELECT 1 FROM category_modifier_groups g WHERE g.category_id = p.category_id)`).map(
    (row) => row.id,
  );
  if (tables.length < CLIENTS || products.length < TRACKED_PRODUCTS) {
    throw new Error(`not enough tables (${tables.length}) or products (${products.length})`);
  }

  // A few products with their stock tracked, one customer per client and a supplier.
  const tracked = products.slice(0, TRACKED_PRODUCTS);
  for (const product of tracked) {
    const set = await post(port, cookie, 'set_product_stock', {
      product_id: product,
      track_stock: true,
      stock_qty: START_STOCK,
    });
    if (set.status !== 200) throw new Error(`stock not set: ${JSON.stringify(set.body)}`);
  }
  const customerIds = [];
  for (let index = 0; index < CLIENTS; index += 1) {
    const customer = await action(port, cookie, 'save_customer', {
      name: `Deneme müşteri ${index + 1}`,
      phone: '',
      credit_limit_kurus: 0,
    });
    customers.set(customer.id, { debt: customer.debt_kurus, points: customer.points_kurus });
    customerIds.push(customer.id);
  }
  const suppliers = await action(port, cookie, 'save_supplier', { name: 'Deneme tedarikçi' });
  const couriers = await action(port, cookie, 'couriers', null);
  for (const row of sql('SELECT id, stock_qty FROM products')) {
    stockStart.figures.set(row.id, row.stock_qty);
  }
  stockStart.lastMove = sql('SELECT COALESCE(MAX(id), 0) AS id FROM stock_moves')[0].id;
  stockStart.tracked = tracked;

  const world = {
    tokens,
    kioskKey: saved.kiosk_key,
    tracked,
    customers: customerIds,
    supplier: suppliers[0].id,
    courier: couriers[0].id,
  };
  return Array.from(
    { length: CLIENTS },
    (_, index) =>
      new Client(
        index,
        tables.filter((_, n) => n % CLIENTS === index),
        products,
        world,
      ),
  );
}

async function main() {
  console.log(
    `soak: ${options.kills} kills${options.plant ? ' at most, planting faults' : ''}, ` +
      `seed ${options.seed}, folder ${work}`,
  );
  const failures = [];
  let planted = null;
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
    if (options.plant && failures.length === 0) planted = plantFaults();

    ({ child, port } = await startProgram());
    const cookie = await login(port);
    const checkStarted = Date.now();
    const found = await checkAfterRestart(port, cookie, round);
    counts.checkMs += Date.now() - checkStarted;
    if (planted) {
      let missed = 0;
      for (const { fault, caught: start } of planted) {
        const caught = found.filter((failure) => failure.includes(start));
        if (caught.length === 0) missed += 1;
        console.log(
          `soak: planted ${fault}: ${caught.length > 0 ? `caught: ${caught[0]}` : 'NOT CAUGHT'}`,
        );
      }
      if (missed > 0) failures.push(`${missed} planted faults went unnoticed`);
      break;
    }
    failures.push(...found);
    // A lost update may have moved a delivery on: each client goes on from the file's status.
    for (const client of clients) {
      for (const orderId of client.openDeliveries.keys()) {
        client.openDeliveries.set(orderId, deliveries.get(orderId));
      }
    }
  }
  await killProgram(child);
  if (options.plant && !planted && failures.length === 0) {
    failures.push(`the file never held what the faults are planted on in ${options.kills} kills`);
  }

  const [rows] =
    sql(`SELECT (SELECT COUNT(*) FROM orders) AS orders, (SELECT COUNT(*) FROM payments) AS payments,
      (SELECT COUNT(*) FROM refunds) AS refunds, (SELECT COUNT(*) FROM cash_moves) AS moves,
      (SELECT COUNT(*) FROM order_items) AS lines,
      (SELECT COUNT(*) FROM payments WHERE method IN ('ACCOUNT', 'GIFT_CARD')) AS tenders,
      (SELECT COUNT(*) FROM customer_moves) AS ledger, (SELECT COUNT(*) FROM gift_cards) AS cards,
      (SELECT COUNT(*) FROM qr_requests) AS requests,
      (SELECT COUNT(*) FROM orders WHERE source = 'KIOSK') AS kiosk,
      (SELECT COUNT(*) FROM deliveries) AS deliveries,
      (SELECT COUNT(*) FROM stock_moves) AS stock`);
  console.log(
    `soak: ${counts.kills} kills; answered ${counts.answered}, refused ${counts.refused}, ` +
      `lost at a kill ${counts.lost}; checks ${counts.checkMs} ms; in the file ${rows.orders} orders, ${rows.lines} lines, ` +
      `${rows.payments} payments (${rows.tenders} on account or gift card), ${rows.refunds} ` +
      `refunds, ${rows.moves} cash moves, ${rows.ledger} customer moves, ${rows.cards} gift ` +
      `cards, ${rows.requests} guest requests, ${rows.kiosk} kiosk orders, ${rows.deliveries} ` +
      `deliveries, ${rows.stock} stock moves`,
  );
  if (failures.length > 0) {
    for (const failure of failures) console.error(`soak FAILED ${failure}`);
    console.error(`soak: data folder kept at ${work} (seed ${options.seed})`);
    process.exit(1);
  }
  if (!options.keep) rmSync(work, { recursive: true, force: true });
}

main().catch((error) => {
  if (current && current.exitCode === null && current.signalCode === null) current.kill('SIGKILL');
  console.error(`soak FAILED: ${error.stack ?? error}`);
  console.error(`soak: data folder kept at ${work} (seed ${options.seed})`);
  process.exit(1);
});
