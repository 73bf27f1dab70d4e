// The generator of request bodies for POST /api/command: from one seed, the same sequence of
// bodies every time. Each body is its bytes, its content type and, where the body reader alone
// decides the answer (bad JSON, a wrong shape, a wrong content type, a body over the limit), the
// status that answer must have.
//
// JSON text is written here by hand rather than by JSON.stringify, so that numbers the JavaScript
// number cannot hold (2^63, -2^63 - 1, 1e400, a 30-digit integer) go out exactly as written.

export const BODY_LIMIT = 1_048_576;

// A small, fast generator with a 32-bit state; good enough to spread cases, and repeatable.
export function makeRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const random = {
    next,
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
    // One of the [weight, value] pairs, by weight.
    weighted(pairs) {
      const total = pairs.reduce((sum, [weight]) => sum + weight, 0);
      let left = next() * total;
      for (const [weight, value] of pairs) {
        left -= weight;
        if (left < 0) return value;
      }
      return pairs[pairs.length - 1][1];
    },
  };
  return random;
}

// A number written as this exact JSON text.
class Raw {
  constructor(text) {
    this.text = text;
  }
}
export const raw = (text) => new Raw(text);

export function quote(text) {
  let out = '"';
  for (const char of text) {
    const code = char.codePointAt(0);
    if (char === '"') out += '\\"';
    else if (char === '\\') out += '\\\\';
    else if (code < 0x20) out += `\\u${code.toString(16).padStart(4, '0')}`;
    else out += char;
  }
  return `${out}"`;
}

// The JSON text of a value made of plain values, Raw numbers, arrays and objects. An object may be
// given as a list of [key, value] pairs, to write a key twice.
export function writeJson(value) {
  if (value instanceof Raw) return value.text;
  if (value === null) return 'null';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'null';
  if (typeof value === 'string') return quote(value);
  if (Array.isArray(value)) return `[${value.map(writeJson).join(',')}]`;
  if (value instanceof Pairs) {
    return `{${value.pairs.map(([key, item]) => `${quote(key)}:${writeJson(item)}`).join(',')}}`;
  }
  return `{${Object.entries(value)
    .map(([key, item]) => `${quote(key)}:${writeJson(item)}`)
    .join(',')}}`;
}
class Pairs {
  constructor(pairs) {
    this.pairs = pairs;
  }
}

// Integers at and around every edge a reader or an operation has: the ids of a fresh file, zero
// and minus one, the 32-bit, 53-bit and 64-bit limits and one past them, fractions, exponents.
// prettier-ignore
export const EDGE_NUMBERS = [
  '0', '1', '2', '3', '5', '8', '-1', '-2', '100', '-100', '4', '6', '10', '20',
  '2147483647', '2147483648', '-2147483648', '-2147483649', '4294967296',
  '9007199254740991', '9007199254740993', '-9007199254740993',
  '9223372036854775807', '9223372036854775806', '-9223372036854775808', '-9223372036854775807',
  '9223372036854775808', '-9223372036854775809', '18446744073709551615', '18446744073709551616',
  '123456789012345678901234567890', '-123456789012345678901234567890',
  '1.5', '-0.5', '0.0', '-0', '-0.0', '1e3', '1E2', '2.0', '1e19', '-1e19', '1e308', '-1e308',
  '4.9e-324', '1e-400', '0.1', '100.00000000000001',
];

// Texts that each read differently somewhere: blanks, the seeded PINs and near misses, the enum
// spellings in upper and lower case, dates valid and not, SQL and format look-alikes, controls,
// Turkish letters (with the dotted and dotless i in both cases), combining marks, emoji, a byte
// order mark, zero-width and right-to-left marks.
// prettier-ignore
export const TEXTS = [
  '', ' ', '   ', '\t', '\n', ' \u00a0 ', '0', '1', '-1', '1.5', 'true', 'null', '[]', '{}',
  '6071', '8096', '9052', '0000', '1234', '607', '60710', ' 6071', '6071 ', '６０７１', '12a4',
  'CASH', 'CARD', 'MEAL_CARD', 'ONLINE', 'ACCOUNT', 'GIFT_CARD', 'cash', 'Cash', 'NAKİT',
  'BAR', 'KITCHEN', 'RECEIPT', 'NONE', 'bar', 'ADMIN', 'CASHIER', 'WAITER', 'MANAGER', 'admin',
  'IN', 'OUT', 'in', 'product', 'ingredient', 'PRODUCT', 'g', 'kg', 'adet', 'ml',
  '2026-12-22', '2026-02-29', '2024-02-29', '2026-13-01', '2026-00-10', '2026-12-32',
  '9999-12-31', '0000-01-01', '2026-1-5', '20261222', '2026-12-22T10:00', '-2026-01-01',
  '#FF0000', '#ff0000', '#FFF', 'FF0000', '#GGGGGG', '#FF00001',
  "' OR 1=1 --", "'; DROP TABLE orders; --", '" OR ""="', 'x\' || (SELECT 1) || \'',
  '%s%s%s%n', '%d', '{0}', '${x}', '\\', '\\\\', 'a\\nb', '..', '...', 'CON', 'nul',
  '\u0000', 'a\u0000b', '\u0001\u0002\u001f', '\u007f', '\r\n\r\n',
  'çğıöşü ÇĞİÖŞÜ', 'İstanbul', 'ISPARTA', 'ıiIİ', 'e\u0301', '\u0130\u0307',
  '🍕🍺', '👩‍🍳', '\ufeffMasa', '\u200b', 'a\u200db', '\u202eabc', '\uffff', '\ufffd',
  'Masa 1', 'Salon', 'Çay', 'Yönetici', 'Kasiyer', 'Garson',
  'spool', 'localhost', '127.0.0.1',
];

const LETTERS =
  'abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ0123456789 _-#%&*+=?!,;\'"()[]{}<>@$~^`|\\\t\n';

// The keys whose texts the program turns into a place to reach (a printer's host) or a folder
// (backups, restores, branch summaries): a generated text there must not lead outside the loopback
// or the run's own folder. A host is always the spool or the loopback; a folder or file name never
// holds a separator, so it stays beside the program's working folder, which is the run's.
const HOST_KEYS = new Set(['host']);
const SAFE_HOSTS = ['spool', '127.0.0.1', 'spool', 'SPOOL', '', '   '];

function keepInside(text) {
  return text.replaceAll('/', '');
}

export class BodyMaker {
  constructor(random, surface) {
    this.random = random;
    this.surface = surface;
    this.commandNames = surface.commands.map((command) => command.name);
    // The id of the member whose session the calls carry; the runner sets it after its login.
    this.sessionMember = 1;
    this.keyPool = [...new Set([...surface.keyTypes.keys(), ...surface.payloadKeys])];
    // The first bodies name every command and every action once, in order, so that each is
    // reached whatever the count.
    this.tour = [
      ...surface.commands.map((command) => ({ command })),
      ...surface.actions.map((action) => ({ action })),
    ];
  }

  // ---- values ----

  integer() {
    const r = this.random;
    return r.weighted([
      [6, () => raw(r.pick(EDGE_NUMBERS))],
      [5, () => r.int(1, 12)],
      [1, () => r.int(-1000000, 1000000)],
    ])();
  }

  text(key) {
    const r = this.random;
    if (HOST_KEYS.has(key)) return r.pick(SAFE_HOSTS);
    const made = r.weighted([
      [8, () => r.pick(TEXTS)],
      [3, () => this.letters(r.int(1, 40))],
      [1, () => this.letters(r.int(200, 5000))],
      [0.3, () => 'x'.repeat(r.int(100_000, 400_000))],
      [0.3, () => 'ğ'.repeat(r.int(50_000, 200_000))],
    ])();
    return keepInside(made);
  }

  letters(length) {
    let out = '';
    for (let i = 0; i < length; i += 1) out += this.random.pick([...LETTERS]);
    return out;
  }

  // Any JSON value, nested at most `depth` levels more.
  anyValue(depth = 2, key = undefined) {
    const r = this.random;
    const kinds = [
      [3, () => this.integer()],
      [3, () => this.text(key)],
      [1, () => r.chance(0.5)],
      [1, () => null],
    ];
    if (depth > 0) {
      kinds.push([1, () => this.list(depth - 1)]);
      kinds.push([1, () => this.object(depth - 1)]);
    }
    return r.weighted(kinds)();
  }

  list(depth) {
    const r = this.random;
    return r.weighted([
      [3, () => Array.from({ length: r.int(0, 5) }, () => this.integer())],
      [2, () => Array.from({ length: r.int(0, 4) }, () => [this.integer(), this.integer()])],
      [1, () => Array.from({ length: r.int(0, 4) }, () => this.anyValue(depth))],
      [0.3, () => Array.from({ length: r.int(1000, 30_000) }, () => r.int(1, 8))],
      [0.2, () => Array.from({ length: r.int(1000, 5000) }, () => [r.int(1, 8), r.int(-2, 3)])],
    ])();
  }

  object(depth) {
    const r = this.random;
    const made = {};
    for (let i = r.int(0, 4); i > 0; i -= 1) {
      const key = r.chance(0.8) ? r.pick(this.keyPool) : this.letters(r.int(1, 12));
      made[key] = this.anyValue(depth, key);
    }
    return made;
  }

  // A value for a key as declared: mostly the declared type (so that calls get past the readers
  // and reach the operations), otherwise any value at all.
  valueFor(key) {
    const r = this.random;
    const type = this.surface.keyTypes.get(key);
    if (!type || r.chance(0.25)) return this.anyValue(2, key);
    switch (type) {
      case 'Integer':
        return this.integer();
      case 'Text':
        return this.text(key);
      case 'Boolean':
        return r.chance(0.5);
      case 'IntegerList':
        return this.list(1);
      case 'PairList':
        return Array.from({ length: r.int(0, 4) }, () =>
          r.chance(0.8) ? [this.integer(), this.integer()] : this.anyValue(1),
        );
      case 'Json':
        return this.object(2);
      default:
        if (type.startsWith('Enum:')) return this.text(key);
        return this.anyValue(2, key);
    }
  }

  // An argument object for the command: some of its own keys, sometimes other keys, sometimes
  // the session's member named or another one.
  argsFor(command) {
    const r = this.random;
    const args = {};
    for (const key of command.keys) {
      if (r.chance(0.8)) args[key] = this.valueFor(key);
    }
    for (
      let i = r.weighted([
        [6, 0],
        [3, 1],
        [1, 3],
      ]);
      i > 0;
      i -= 1
    ) {
      const key = r.chance(0.6) ? r.pick(this.keyPool) : this.letters(r.int(1, 20));
      args[key] = this.valueFor(key);
    }
    // The endpoint binds the session's member into staff_id: mostly leave it out or name that
    // member, so that calls go on to the operations; sometimes name someone else or no one.
    if ('staff_id' in args) {
      r.weighted([
        [5, () => delete args.staff_id],
        [3, () => (args.staff_id = this.sessionMember)],
        [2, () => {}],
      ])();
    }
    return args;
  }

  moduleArgs(action) {
    const r = this.random;
    const args = { action: r.chance(0.95) ? action : this.text('action') };
    if (r.chance(0.9)) {
      args.payload = r.chance(0.85) ? this.payloadObject(action) : this.anyValue(2);
    }
    if (r.chance(0.1)) args.manager_pin = this.text('manager_pin');
    return args;
  }

  // Mostly the keys the action declares, sometimes those of any action or made-up ones.
  payloadObject(action) {
    const r = this.random;
    const payload = {};
    const own = this.surface.actionKeys.get(action) ?? [];
    for (let i = r.int(0, 7); i > 0; i -= 1) {
      const key =
        own.length > 0 && r.chance(0.7)
          ? r.pick(own)
          : r.chance(0.8)
            ? r.pick(this.surface.payloadKeys)
            : this.letters(r.int(1, 10));
      payload[key] = r.chance(0.2) ? this.list(1) : this.valueFor(key);
    }
    return payload;
  }

  // ---- bodies ----

  // The next body: {bytes (Buffer), contentType (or null for none), expect (status or null),
  // kind (a short name for the report), cmd (when there is one), readerMayRefuse (when the body
  // reader may turn it away although it is JSON)}.
  next() {
    if (this.tour.length > 0) {
      const stop = this.tour.shift();
      if (stop.command) return this.commandBody(stop.command);
      return this.json(
        'module',
        { cmd: 'module', args: this.moduleArgs(stop.action) },
        null,
        'module',
      );
    }
    const r = this.random;
    return r.weighted([
      [50, () => this.commandBody(r.pick(this.surface.commands))],
      [
        12,
        () =>
          this.json(
            'module',
            { cmd: 'module', args: this.moduleArgs(r.pick(this.surface.actions)) },
            null,
            'module',
          ),
      ],
      [6, () => this.argsOfAnotherShape()],
      [5, () => this.oddCommandName()],
      [4, () => this.arrayForm()],
      [4, () => this.repeatedKey()],
      [3, () => this.extraTopKeys()],
      [7, () => this.notJson()],
      [3, () => this.deepNesting()],
      [3, () => this.contentTypes()],
      [0.6, () => this.overLimit()],
    ])();
  }

  json(kind, value, expect = null, cmd = undefined, contentType = 'application/json') {
    return { kind, bytes: Buffer.from(writeJson(value), 'utf8'), contentType, expect, cmd };
  }

  commandBody(command) {
    const body = { cmd: command.name };
    if (command.name === 'module')
      body.args = this.moduleArgs(this.random.pick(this.surface.actions));
    else if (this.random.chance(0.92)) body.args = this.argsFor(command);
    return this.json('command', body, null, command.name);
  }

  // Arguments that are not an object: refused before the dispatcher, except for the two commands
  // that need no session (null counts as an empty object).
  argsOfAnotherShape() {
    const r = this.random;
    const cmd = r.pick(this.commandNames);
    const args = r.pick([
      [],
      [1, 2],
      'text',
      0,
      1,
      true,
      false,
      [{ order_id: 1 }],
      raw('-1e308'),
      raw('18446744073709551616'),
      null,
    ]);
    return this.json('args-shape', { cmd, args }, null, cmd);
  }

  oddCommandName() {
    const r = this.random;
    const name = r.pick(this.commandNames);
    const choice = r.int(0, 11);
    const value = [
      () => name.toUpperCase(),
      () => ` ${name}`,
      () => `${name} `,
      () => `${name}\u0000`,
      () => name.replace('_', '-'),
      () => '',
      () => this.letters(r.int(1, 30)),
      () => 'x'.repeat(r.int(1000, 300_000)),
      () => `${name}\u0130`,
      () => raw(r.pick(EDGE_NUMBERS)),
      () => r.pick([null, true, [name], { name }]),
      () => `${name}/../${name}`,
    ][choice]();
    const body = { cmd: value, args: this.argsFor(r.pick(this.surface.commands)) };
    // A cmd that is not a string is a body of the wrong shape.
    const expect = typeof value === 'string' ? null : 422;
    return this.json('odd-name', body, expect, typeof value === 'string' ? value : undefined);
  }

  arrayForm() {
    const r = this.random;
    const command = r.pick(this.surface.commands);
    return r.weighted([
      [3, () => this.json('array', [command.name, this.argsFor(command)], null, command.name)],
      [2, () => this.json('array', [command.name], null, command.name)],
      [1, () => this.json('array', [], 422)],
      [1, () => this.json('array', [command.name, {}, {}], 422)],
      [1, () => this.json('array', [raw('1'), {}], 422)],
      [1, () => this.json('array', [null], 422)],
      [1, () => this.json('array', [[command.name], {}], 422)],
    ])();
  }

  // A key given twice at the top makes the body invalid; inside args it is the parser's last one.
  repeatedKey() {
    const r = this.random;
    const command = r.pick(this.surface.commands);
    if (r.chance(0.6)) {
      const pairs = new Pairs([
        ['cmd', command.name],
        ['args', this.argsFor(command)],
        [r.pick(['cmd', 'args']), r.chance(0.5) ? command.name : {}],
      ]);
      return {
        kind: 'repeated-key',
        bytes: Buffer.from(writeJson(pairs)),
        contentType: 'application/json',
        expect: 422,
      };
    }
    const args = new Pairs(
      Object.entries(this.argsFor(command)).flatMap((entry) => [
        entry,
        [entry[0], this.valueFor(entry[0])],
      ]),
    );
    const body = new Pairs([
      ['cmd', command.name],
      ['args', args],
    ]);
    return {
      kind: 'repeated-arg',
      bytes: Buffer.from(writeJson(body)),
      contentType: 'application/json',
      expect: null,
      cmd: command.name,
    };
  }

  extraTopKeys() {
    const r = this.random;
    const command = r.pick(this.surface.commands);
    const body = { cmd: command.name, args: this.argsFor(command) };
    for (let i = r.int(1, 4); i > 0; i -= 1)
      body[r.pick(['Cmd', 'ARGS', 'staff_id', 'session', 'pin_code', this.letters(5)])] =
        this.anyValue(1);
    return this.json('extra-keys', body, null, command.name);
  }

  // Bytes that are not one JSON value: the parser's refusal, 400 in plain text.
  notJson() {
    const r = this.random;
    const good = writeJson({ cmd: r.pick(this.commandNames), args: { order_id: 1 } });
    const cases = [
      () => Buffer.alloc(0),
      () => Buffer.from('   \n\t '),
      () => Buffer.from(good.slice(0, r.int(1, good.length - 1))),
      () => Buffer.from(`${good}x`),
      () => Buffer.from(`${good}${good}`),
      () => Buffer.from("{'cmd': 'get_menu'}"),
      () => Buffer.from('{"cmd": "get_menu",}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": NaN}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": Infinity}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": 1e400}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": -1e400}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": 01}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": +1}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"order_id": .5}}'),
      () => Buffer.from('{"cmd": "get_menu" /* c */}'),
      () => Buffer.from('{"cmd": "get\\ud800menu"}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"note": "\\udc00"}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"note": "\\uZZZZ"}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"note": "a\tb"}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"note": "a\u0001b"}}'),
      () => Buffer.from('{"cmd": "get_menu", "args": {"note": "\\x41"}}'),
      // Invalid UTF-8 inside a string, in the name and in a key: a stray continuation byte, a
      // truncated sequence, an over-long encoding, a surrogate encoded as UTF-8, bytes above F4.
      ...[
        [0x80],
        [0xc3],
        [0xc0, 0xaf],
        [0xe0, 0x80, 0xaf],
        [0xed, 0xa0, 0x80],
        [0xf5, 0x80, 0x80, 0x80],
        [0xff],
        [0xfe, 0xff],
        [0xf4, 0x90, 0x80, 0x80],
      ].map((bytes) => () => {
        const where = r.int(0, 2);
        const parts = [
          ['{"cmd": "get_menu', '"}'],
          [
            '{"cmd": "add_order_item", "args": {"order_id": 1, "product_id": 1, "quantity": 1, "note": "a',
            'b"}}',
          ],
          ['{"cmd": "get_menu", "args": {"', '": 1}}'],
        ][where];
        return Buffer.concat([Buffer.from(parts[0]), Buffer.from(bytes), Buffer.from(parts[1])]);
      }),
      () => Buffer.from([0xff, 0xfe, 0x7b, 0x00, 0x7d, 0x00]),
      () => Buffer.from('{"cmd": "get_menu"'),
      () => Buffer.from('['.repeat(r.int(1, 2000))),
      () => Buffer.from('{"cmd": "get_menu", "args": {"a": [1, 2, }}'),
      () => Buffer.from('nul'),
      () => Buffer.from('"get_menu'),
    ];
    if (r.chance(0.03)) {
      // A byte order mark before valid JSON is skipped by the parser: the body reads as usual.
      return {
        kind: 'bom',
        bytes: Buffer.from(`\ufeff${good}`),
        contentType: 'application/json',
        expect: null,
        cmd: JSON.parse(good).cmd,
      };
    }
    return {
      kind: 'not-json',
      bytes: r.pick(cases)(),
      contentType: 'application/json',
      expect: 400,
    };
  }

  // Arrays or objects nested up to what fits in the body limit, as the arguments or inside them.
  deepNesting() {
    const r = this.random;
    const depth = r.weighted([
      [3, r.int(100, 1000)],
      [3, r.int(1000, 50_000)],
      [2, r.int(50_000, 500_000)],
    ]);
    const cmd = r.pick(this.commandNames);
    const inner = r.chance(0.5)
      ? `${'['.repeat(depth)}1${']'.repeat(depth)}`
      : `${'{"a":'.repeat(Math.min(depth, 100_000))}1${'}'.repeat(Math.min(depth, 100_000))}`;
    const text = r.weighted([
      [3, `{"cmd":${quote(cmd)},"args":{"order_id":1,"payload":${inner},"note":${inner}}}`],
      [2, `{"cmd":${quote(cmd)},"args":${inner}}`],
      [
        1,
        `{"cmd":"module","args":{"action":${quote(r.pick(this.surface.actions))},"payload":{"lines":${inner}}}}`,
      ],
      [1, `[${quote(cmd)},${inner}]`],
    ]);
    const bytes = Buffer.from(text);
    // The body reader may refuse a nesting this deep as not JSON it reads, before any session
    // is asked for: no answer is foretold but the limit's.
    return {
      kind: 'deep',
      bytes,
      contentType: 'application/json',
      expect: bytes.length > BODY_LIMIT ? 413 : null,
      cmd,
      readerMayRefuse: true,
    };
  }

  contentTypes() {
    const r = this.random;
    const command = r.pick(this.surface.commands);
    const body = writeJson({ cmd: command.name, args: this.argsFor(command) });
    const [contentType, expect] = r.pick([
      [null, 415],
      ['text/plain', 415],
      ['application/x-www-form-urlencoded', 415],
      ['application/jsonx', 415],
      ['application/json-patch', 415],
      ['json', 415],
      ['', 415],
      ['application/+json', 415],
      ['multipart/form-data; boundary=x', 415],
      ['application/json; charset=utf-8', null],
      ['APPLICATION/JSON', null],
      ['application/problem+json', null],
      ['  application/json  ; x=1', null],
    ]);
    return {
      kind: 'content-type',
      bytes: Buffer.from(body),
      contentType,
      expect,
      cmd: expect ? undefined : command.name,
    };
  }

  overLimit() {
    const r = this.random;
    const size = BODY_LIMIT + r.int(1, 200_000);
    const head = `{"cmd":"get_menu","args":{"note":"`;
    const tail = '"}}';
    const bytes = Buffer.concat([
      Buffer.from(head),
      Buffer.alloc(size - head.length - tail.length, 'a'),
      Buffer.from(tail),
    ]);
    return {
      kind: 'over-limit',
      bytes,
      contentType: 'application/json',
      expect: 413,
      chunked: r.chance(0.3),
    };
  }
}
