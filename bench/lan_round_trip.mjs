#!/usr/bin/env node
// One tablet on the LAN, calls one after another: the program headless on a free port with a
// fresh data folder, one PIN login, then one keep-alive connection that sends each request only
// once the answer to the last is in. After a warm-up, rounds of GET /api/health, get_lan_status,
// get_order of a three-line order, add_order_item (on takeaway orders of up to three lines,
// a fresh one opened outside the timing) and add_order_item of a line with two modifiers on an
// order of ten such lines (built outside the timing), each round starting at the next of the
// five, so that the machine's load and the call before weigh on all five alike. Then the disk's
// commit floor in the same data folder (bench/commit_floor_bench).
// The rounds run in blocks, and after each block, while the program is idle, the floor is taken
// once more with fewer commits: on a disk that other work shares, its speed changes during a run,
// and the median of those floors is taken over the same minutes as the rounds.
//
// Reports the medians and 99th percentiles, and the command path's figures: get_lan_status over
// health, get_order over get_lan_status, each of the two adds over the health round trip plus two
// commit floors (the floor after the rounds; the floor between the blocks beside it, for
// information).
//
//   node bench/lan_round_trip.mjs [--build build] [--calls 2000] [--warmup 200] [--blocks 8]

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { printFigure } from './figure.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const ADMIN_PIN = process.env.ZELVORIN_ADMIN_PIN || '6071';
const LINES_PER_ORDER = 3;

const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: 'build' },
    calls: { type: 'string', default: '2000' },
    warmup: { type: 'string', default: '200' },
    blocks: { type: 'string', default: '8' },
  },
});
const buildDir = path.resolve(REPO, options.build);
const program = path.join(buildDir, 'zelvorin');
const floorBench = path.join(buildDir, 'bench', 'commit_floor_bench');
const calls = Number(options.calls);
const warmup = Number(options.warmup);
const blocks = Math.max(1, Math.min(Number(options.blocks), calls));
// Commits of each floor taken between blocks: together about as many as the floor after the rounds.
const FLOOR_COMMITS = 1000;
const commitsPerBlock = Math.max(50, Math.round(FLOOR_COMMITS / blocks));
for (const [file, hint] of [
  [program, 'build the program first'],
  [floorBench, 'cmake --build <build> --target commit_floor_bench'],
]) {
  if (!existsSync(file)) throw new Error(`lan_round_trip: no ${file} (${hint})`);
}

// The program is started by the LAN tests' harness, which reads its path when it is loaded. The
// admin PIN of the environment, if any, goes to the program too; the web folder the harness
// gives it holds a stand-in index page, which these calls never read.
process.env.ZELVORIN_BIN = program;
const { startServer } = await import('../tests/lan_http/harness.mjs');
const server = await startServer({
  env: process.env.ZELVORIN_ADMIN_PIN ? { ZELVORIN_ADMIN_PIN: process.env.ZELVORIN_ADMIN_PIN } : {},
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(1));
}
const { port } = server;
const dataHome = path.join(server.root, 'data');

// The one connection: a single socket, kept open between calls.
const agent = new http.Agent({ keepAlive: true, maxSockets: 1, maxFreeSockets: 1 });
let cookie = '';

function request(method, target, body) {
  return new Promise((resolve, reject) => {
    const headers = {};
    if (body !== undefined) {
      headers['content-type'] = 'application/json';
      headers['content-length'] = Buffer.byteLength(body);
    }
    if (cookie) headers.cookie = cookie;
    const sent = http.request(
      { host: '127.0.0.1', port, method, path: target, agent, headers },
      (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () =>
          resolve({
            status: response.statusCode,
            headers: response.headers,
            text: Buffer.concat(chunks).toString('utf8'),
          }),
        );
        response.on('error', reject);
      },
    );
    sent.on('error', reject);
    sent.end(body);
  });
}

async function command(cmd, args) {
  const answer = await request('POST', '/api/command', JSON.stringify({ cmd, args }));
  if (answer.status !== 200) throw new Error(`${cmd}: ${answer.status} ${answer.text}`);
  return JSON.parse(answer.text);
}

// Login and the orders the rounds use.
const login = await request(
  'POST',
  '/api/command',
  JSON.stringify({ cmd: 'verify_pin', args: { pin_code: ADMIN_PIN } }),
);
const setCookie = (login.headers['set-cookie'] ?? []).find((value) =>
  value.startsWith('zelvorin_session='),
);
if (login.status !== 200 || !setCookie) throw new Error(`login failed: ${login.text}`);
cookie = setCookie.split(';')[0];

const tables = (await command('get_zones_with_tables', {})).flatMap((zone) => zone.tables);
const readOrder = (await command('open_or_get_order', { table_id: tables[0].id })).order.id;
const products = (await command('get_menu', {})).flatMap((category) => category.products);
// The first products that add plainly (one whose category asks for modifiers is refused), one line
// each: the same product twice may join its pending line instead of making a new one.
const plain = [];
for (const product of products) {
  if (plain.length === LINES_PER_ORDER) break;
  const answer = await request(
    'POST',
    '/api/command',
    JSON.stringify({
      cmd: 'add_order_item',
      args: { order_id: readOrder, product_id: product.id, quantity: 1 },
    }),
  );
  if (answer.status === 200) plain.push(product.id);
}
if (plain.length < LINES_PER_ORDER) throw new Error('too few products add without modifiers');
const readLines = (await command('get_order', { order_id: readOrder })).items.length;
if (readLines !== LINES_PER_ORDER) throw new Error(`the read order has ${readLines} lines`);

// A product sold with two modifiers (the first of two of its category's groups), for the line
// that the counter adds most: two modifiers on an order of ten lines, each with the same two.
let dressed = null;
const trialOrder = (await command('create_takeaway_order', {})).order.id;
for (const category of (await command('get_menu', {})).filter((c) => c.products.length > 0)) {
  const groups = await command('get_modifiers_for_category', { category_id: category.id });
  const firsts = groups.filter((group) => group.modifiers.length > 0).map((g) => g.modifiers[0].id);
  if (firsts.length < 2) continue;
  const candidate = { product: category.products[0].id, modifiers: firsts.slice(0, 2) };
  const answer = await request(
    'POST',
    '/api/command',
    JSON.stringify({
      cmd: 'add_order_item',
      args: {
        order_id: trialOrder,
        product_id: candidate.product,
        quantity: 1,
        modifier_ids: candidate.modifiers,
      },
    }),
  );
  if (answer.status === 200) {
    dressed = candidate;
    break;
  }
}
if (!dressed) throw new Error('no product adds with two modifiers');
const TEN = 10;
let tenOrder = null;
// A fresh takeaway order of ten such lines (kept apart by their notes) before each timed add.
async function nextTenLineOrder() {
  tenOrder = (await command('create_takeaway_order', {})).order.id;
  for (let i = 0; i < TEN; i += 1) {
    await command('add_order_item', {
      order_id: tenOrder,
      product_id: dressed.product,
      quantity: 1,
      note: `n${i}`,
      modifier_ids: dressed.modifiers,
    });
  }
}

let writeOrder = null;
let writeLines = LINES_PER_ORDER;
async function nextWriteOrder() {
  if (writeLines < LINES_PER_ORDER) return;
  writeOrder = (await command('create_takeaway_order', {})).order.id;
  writeLines = 0;
}

const healthBody = undefined;
const statusBody = JSON.stringify({ cmd: 'get_lan_status', args: {} });
const orderBody = JSON.stringify({ cmd: 'get_order', args: { order_id: readOrder } });

async function timed(method, target, body) {
  const start = process.hrtime.bigint();
  const answer = await request(method, target, body);
  const us = Number(process.hrtime.bigint() - start) / 1000;
  if (answer.status !== 200) throw new Error(`${target}: ${answer.status} ${answer.text}`);
  return us;
}

const samples = { health: [], status: [], order: [], add: [], add10: [] };
const callOf = {
  health: () => timed('GET', '/api/health', healthBody),
  status: () => timed('POST', '/api/command', statusBody),
  order: () => timed('POST', '/api/command', orderBody),
  add: async () => {
    await nextWriteOrder();
    const addBody = JSON.stringify({
      cmd: 'add_order_item',
      args: { order_id: writeOrder, product_id: plain[writeLines], quantity: 1 },
    });
    const us = await timed('POST', '/api/command', addBody);
    writeLines += 1;
    return us;
  },
  add10: async () => {
    await nextTenLineOrder();
    const addBody = JSON.stringify({
      cmd: 'add_order_item',
      args: {
        order_id: tenOrder,
        product_id: dressed.product,
        quantity: 1,
        note: 'yeni',
        modifier_ids: dressed.modifiers,
      },
    });
    return timed('POST', '/api/command', addBody);
  },
};
const kinds = Object.keys(callOf);
// Round i starts at kind i mod 5, so that every kind follows each of the others (a write's long
// wait included) equally often.
async function round(index, keep) {
  for (let k = 0; k < kinds.length; k += 1) {
    const kind = kinds[(index + k) % kinds.length];
    const us = await callOf[kind]();
    if (keep) samples[kind].push(us);
  }
}

// The floor on the same disk, in the data folder beside the program's own file, while the
// program is idle.
const dataFolder = path.join(dataHome, 'com.zelvorin.app');
function runFloor(commits, extra = []) {
  const out = execFileSync(floorBench, [dataFolder, String(commits), ...extra], {
    encoding: 'utf8',
  });
  const found = /median_us=([0-9.]+) p99_us=([0-9.]+)/.exec(out);
  if (!found) throw new Error(`commit_floor_bench printed no floor: ${out}`);
  return { out, median: Number(found[1]), p99: Number(found[2]) };
}
const floorsBetween = [];
function floorBetweenBlocks() {
  const { out } = runFloor(commitsPerBlock, ['--samples']);
  const found = /samples_us=([0-9.,]+)/.exec(out);
  if (!found) throw new Error(`commit_floor_bench printed no samples: ${out}`);
  for (const value of found[1].split(',')) floorsBetween.push(Number(value));
}

for (let i = 0; i < warmup; i += 1) await round(i, false);
for (let block = 0; block < blocks; block += 1) {
  const end = Math.round(((block + 1) * calls) / blocks);
  for (let i = Math.round((block * calls) / blocks); i < end; i += 1) await round(i, true);
  floorBetweenBlocks();
}
agent.destroy();

const { median: floor, p99: floorP99 } = runFloor(FLOOR_COMMITS);

function quantile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(share * (sorted.length - 1))];
}
const median = (values) => quantile(values, 0.5);
const p99 = (values) => quantile(values, 0.99);
const round1 = (value) => Math.round(value * 10) / 10;
const round3 = (value) => Math.round(value * 1000) / 1000;

const m = {
  health: median(samples.health),
  status: median(samples.status),
  order: median(samples.order),
  add: median(samples.add),
  add10: median(samples.add10),
};
console.log(
  `LAN round trips: ${calls} rounds after ${warmup} of warm-up, one keep-alive connection, ` +
    `${os.cpus().length} processors, load ${os
      .loadavg()
      .map((value) => value.toFixed(2))
      .join(' ')}`,
);
for (const [name, key] of [
  ['GET /api/health', 'health'],
  ['get_lan_status', 'status'],
  ['get_order (3 lines)', 'order'],
  ['add_order_item', 'add'],
  ['add, 2 mods, 10 lines', 'add10'],
]) {
  console.log(
    `${name.padEnd(22)} median ${m[key].toFixed(1).padStart(8)} us   p99 ${p99(samples[key])
      .toFixed(1)
      .padStart(8)} us`,
  );
}
console.log(
  `${'commit floor'.padEnd(22)} median ${floor.toFixed(1).padStart(8)} us   p99 ${floorP99
    .toFixed(1)
    .padStart(8)} us`,
);
const floorBetween = median(floorsBetween);
console.log(
  `${'floor between blocks'.padEnd(22)} median ${floorBetween.toFixed(1).padStart(8)} us   p99 ${p99(
    floorsBetween,
  )
    .toFixed(1)
    .padStart(8)} us   (${blocks} blocks of ${commitsPerBlock} commits)`,
);

printFigure('lan get_lan_status - health', round1(m.status - m.health), 'us', '<= 50');
printFigure('lan get_order / get_lan_status', round3(m.order / m.status), 'x', '<= 1.3');
printFigure(
  'lan add_line median / (health + 2 floors)',
  round3(m.add / (m.health + 2 * floor)),
  'x',
  '<= 1',
);
printFigure(
  'lan add_line 2 modifiers 10 lines median / (health + 2 floors)',
  round3(m.add10 / (m.health + 2 * floor)),
  'x',
  '<= 1',
);
printFigure('lan health median', round1(m.health), 'us');
printFigure('lan get_lan_status median', round1(m.status), 'us');
printFigure('lan get_order median', round1(m.order), 'us');
printFigure('lan add_line median', round1(m.add), 'us');
printFigure('lan add_line p99', round1(p99(samples.add)), 'us');
printFigure('lan add_line 2 modifiers 10 lines median', round1(m.add10), 'us');
printFigure('lan commit floor median', round1(floor), 'us');
printFigure(
  'lan add_line median / (health + 2 floors between blocks)',
  round3(m.add / (m.health + 2 * floorBetween)),
  'x',
);
printFigure('lan commit floor between blocks median', round1(floorBetween), 'us');
await server.stop();
process.exit(0);
