// The generator of requests for the routes that anyone on the café's network reaches without a
// session: the QR menu, its requests and ratings, the kiosk, the customer display, the ready
// board, the product photos and the two outside feeds. From one seed, the same sequence every
// time. Each request carries what it was made as (the route, and whether its path value or key is
// the right one) and, where the HTTP layer or the key check alone decides the answer, the status
// and text that answer must have.

import { BODY_LIMIT, EDGE_NUMBERS, TEXTS, quote, raw, writeJson } from './bodies.mjs';

// The routes and what reaches each: `segment` names the path value the route takes (none for the
// feeds, which take the key header), `body` whether it reads a JSON body.
// prettier-ignore
export const ROUTES = {
  qr_menu:       { method: 'GET',  path: (s) => `/api/qr/${s}`,          segment: 'token' },
  qr_request:    { method: 'POST', path: (s) => `/api/qr/${s}`,          segment: 'token', body: true },
  qr_feedback:   { method: 'POST', path: (s) => `/api/qr/${s}/feedback`, segment: 'token', body: true },
  kiosk_menu:    { method: 'GET',  path: (s) => `/api/kiosk/${s}`,       segment: 'kiosk' },
  kiosk_order:   { method: 'POST', path: (s) => `/api/kiosk/${s}`,       segment: 'kiosk', body: true },
  display:       { method: 'GET',  path: (s) => `/api/ekran/${s}`,       segment: 'display' },
  queue_board:   { method: 'GET',  path: (s) => `/api/sira/${s}`,        segment: 'queue' },
  photo:         { method: 'GET',  path: (s) => `/api/img/${s}`,         segment: 'photo' },
  caller:        { method: 'POST', path: () => '/api/caller',            feed: 'caller', body: true },
  platform:      { method: 'POST', path: () => '/api/platform-order',    feed: 'platform', body: true },
};

// The settings that switch on every page and device of those routes (the feeds open with their
// key alone): the QR menu with ordering and ratings, the kiosk that sends to the kitchen, the
// customer display and the ready board.
export const PUBLIC_FEATURES_ON = {
  qr_menu: true,
  qr_ordering: true,
  feedback: true,
  kiosk: true,
  kiosk_send: true,
  display: true,
  queue: true,
};

// The texts with which each route refuses a path value or key that is not the right one.
export const WRONG_VALUE_TEXTS = {
  token: 'QR kod geçersiz',
  kiosk: 'kiosk kapalı',
  display: 'ekran bulunamadı',
  queue: 'ekran bulunamadı',
  caller: 'bağlantı anahtarı geçersiz',
  platform: 'platform anahtarı geçersiz',
};

// The plain-text beginnings of the HTTP layer's own refusals.
export const PLAIN_BEGINNINGS = {
  notJson: 'Failed to parse the request body as JSON',
  tooLarge: 'Failed to buffer the request body',
  mediaType: 'Expected request with `Content-Type: application/json`',
  badSegment: 'Invalid URL: Cannot parse the path segment',
  badRequest: 'Bad Request',
};

const CHANNELS = ['PHONE', 'YEMEKSEPETI', 'GETIR', 'TRENDYOL', 'MIGROS', 'phone', 'Getir', ''];
const KINDS = ['WAITER', 'BILL', 'ORDER', 'waiter', 'Order', 'ORDER ', '', 'PAY', 'ÖDEME'];
// prettier-ignore
const PHONES = [
  '05321234567', '5321234567', '905321234567', '+90 532 123 45 67', '0532 123 45 67',
  '(0532) 123-45-67', '123', '1234567', '12345678901234567890', '0090532123456', '٠٥٣٢١٢٣٤٥٦٧',
  '０５３２１２３４５６７', '0532\u00001234567', '05321234567x', '', ' ', '+', '9'.repeat(40),
];
// prettier-ignore
const LANGS = [
  'en', 'de', 'tr', 'ru', 'ar', 'english', 'EN', '', 'e', 'ğü', '%65n', '%', 'en%20', 'x&lang=de',
  'ü', '🍕🍕', 'e\u0301',
];

export class PublicRequestMaker {
  // `world` is what the run set up: {tokens: [table tokens], keys: {kiosk, display, queue,
  // platform}, products: [{id, name}], modifiers: [names], photoIds: [product ids with a photo]}.
  constructor(random, world) {
    this.random = random;
    this.world = world;
    this.productIds = world.products.map((product) => product.id);
    this.routeNames = Object.keys(ROUTES);
    // The first requests reach every route once with the right value and once with a wrong one.
    this.tour = this.routeNames.flatMap((name) => [
      { name, right: true },
      { name, right: false },
    ]);
  }

  // ---- values ----

  integer() {
    const r = this.random;
    return r.weighted([
      [4, () => raw(r.pick(EDGE_NUMBERS))],
      [5, () => r.int(1, 5)],
      [2, () => r.pick(this.productIds)],
      [1, () => r.int(-1000, 1000)],
    ])();
  }

  text() {
    const r = this.random;
    return r.weighted([
      [8, () => r.pick(TEXTS)],
      [3, () => this.letters(r.int(1, 60))],
      [1, () => this.letters(r.int(100, 3000))],
      [0.3, () => 'ğ'.repeat(r.int(10_000, 100_000))],
    ])();
  }

  letters(length) {
    const alphabet =
      'abcçdefgğhıijklmnoöprsştuüvyzABCÇİÖŞÜ0123456789 _-#%&*+=?!,;\'"()[]{}<>@$\t\n';
    let out = '';
    for (let i = 0; i < length; i += 1) out += alphabet[this.random.int(0, alphabet.length - 1)];
    return out;
  }

  anyValue(depth = 2) {
    const r = this.random;
    const kinds = [
      [3, () => this.integer()],
      [3, () => this.text()],
      [1, () => r.chance(0.5)],
      [1, () => null],
    ];
    if (depth > 0) {
      kinds.push([1, () => Array.from({ length: r.int(0, 4) }, () => this.anyValue(depth - 1))]);
      kinds.push([
        1,
        () =>
          Object.fromEntries(
            Array.from({ length: r.int(0, 3) }, () => [
              this.letters(r.int(1, 8)),
              this.anyValue(depth - 1),
            ]),
          ),
      ]);
    }
    return r.weighted(kinds)();
  }

  // Mostly a value of the kind the field wants, sometimes any value at all, sometimes left out.
  field(object, key, make) {
    const r = this.random;
    if (this.clean) {
      object[key] = make();
      return;
    }
    const choice = r.weighted([
      [7, 'good'],
      [2, 'any'],
      [1, 'out'],
    ]);
    if (choice === 'good') object[key] = make();
    else if (choice === 'any') object[key] = this.anyValue(2);
  }

  // The elements of a list: mostly a few, sometimes none, sometimes more than any limit.
  elements(make) {
    const r = this.random;
    if (this.clean) return Array.from({ length: r.int(1, 3) }, make);
    const length = r.weighted([
      [6, r.int(1, 4)],
      [1, 0],
      [1, r.int(20, 40)],
      [0.3, r.int(90, 120)],
      [0.1, r.int(1000, 5000)],
    ]);
    return Array.from({ length }, () => (r.chance(0.9) ? make() : this.anyValue(1)));
  }

  basketItem() {
    const r = this.random;
    const item = {};
    this.field(item, 'product_id', () =>
      r.chance(0.8) ? r.pick(this.productIds) : this.integer(),
    );
    this.field(item, 'quantity', () => (r.chance(0.8) ? r.int(1, 3) : this.integer()));
    if (r.chance(0.2)) item.portion_id = r.chance(0.5) ? this.integer() : this.anyValue(1);
    if (r.chance(0.2))
      item.modifier_ids = r.chance(0.7)
        ? Array.from({ length: r.int(0, 4) }, () => this.integer())
        : this.anyValue(1);
    return item;
  }

  platformItem() {
    const r = this.random;
    const item = {};
    const product = r.pick(this.world.products);
    if (this.clean) return { name: product.name, quantity: r.int(1, 3) };
    if (r.chance(0.3)) this.field(item, 'code', () => (r.chance(0.5) ? product.name : this.text()));
    this.field(item, 'name', () =>
      r.chance(0.8)
        ? r.pick([product.name, ` ${product.name} `, product.name.toUpperCase()])
        : this.text(),
    );
    this.field(item, 'quantity', () => (r.chance(0.8) ? r.int(1, 3) : this.integer()));
    if (r.chance(0.3)) this.field(item, 'note', () => this.text());
    if (r.chance(0.3))
      item.modifiers = Array.from({ length: r.int(0, 3) }, () =>
        r.chance(0.6) && this.world.modifiers.length > 0
          ? r.pick(this.world.modifiers)
          : this.anyValue(1),
      );
    return item;
  }

  // ---- bodies of each route ----

  bodyFor(name) {
    const r = this.random;
    // A share of the bodies is made only of well-formed values, so that the routes' later checks
    // and their writes are reached as well as their first refusals.
    this.clean = r.chance(0.3);
    const body = {};
    switch (name) {
      case 'qr_request':
        this.field(body, 'kind', () => r.pick(r.chance(0.8) ? KINDS.slice(0, 3) : KINDS));
        this.field(body, 'note', () => this.text());
        if (r.chance(0.7)) this.field(body, 'items', () => this.elements(() => this.basketItem()));
        break;
      case 'qr_feedback':
        this.field(body, 'rating', () => (r.chance(0.7) ? r.int(0, 6) : this.integer()));
        this.field(body, 'comment', () => this.text());
        break;
      case 'kiosk_order':
        this.field(body, 'items', () => this.elements(() => this.basketItem()));
        this.field(body, 'note', () => this.text());
        break;
      case 'caller':
        this.field(body, 'phone', () => (r.chance(0.7) ? r.pick(PHONES) : this.text()));
        break;
      case 'platform':
        this.field(body, 'channel', () => r.pick(r.chance(0.8) ? CHANNELS.slice(0, 5) : CHANNELS));
        this.field(body, 'external_no', () =>
          r.chance(0.6) ? `P-${r.int(1, 400)}` : r.chance(0.5) ? this.text() : this.integer(),
        );
        this.field(body, 'items', () => this.elements(() => this.platformItem()));
        this.field(body, 'name', () => (r.chance(0.6) ? 'Ayşe Yılmaz' : this.text()));
        if (r.chance(0.7)) this.field(body, 'phone', () => r.pick(PHONES));
        if (r.chance(0.5)) this.field(body, 'address', () => this.text());
        if (r.chance(0.5)) this.field(body, 'note', () => this.text());
        if (r.chance(0.5)) body.prepaid = r.chance(0.7) ? r.chance(0.5) : this.anyValue(1);
        if (r.chance(0.5)) body.total_kurus = this.integer();
        break;
      default:
        throw new Error(`no body for ${name}`);
    }
    const extra = r.weighted([
      [8, 0],
      [2, 1],
    ]);
    for (let i = this.clean ? 0 : extra; i > 0; i -= 1) {
      body[this.letters(r.int(1, 10))] = this.anyValue(1);
    }
    // Now and then the whole body is some other JSON value.
    const clean = this.clean;
    this.clean = false;
    return !clean && r.chance(0.06) ? this.anyValue(2) : body;
  }

  // ---- path values and keys ----

  rightValue(segment) {
    const r = this.random;
    const { keys, tokens, photoIds } = this.world;
    switch (segment) {
      case 'token':
        return r.pick(tokens);
      case 'photo':
        return String(
          r.chance(0.6) && photoIds.length > 0 ? r.pick(photoIds) : r.pick(this.productIds),
        );
      default:
        return keys[segment];
    }
  }

  // A value near the right one, or one that belongs to another route, as it goes into the path
  // (only characters that may stand in a request target; others percent-encoded).
  wrongValue(segment) {
    const r = this.random;
    const right = this.rightValue(segment);
    // Another table's token is a right value of the QR routes; a device key never is.
    const others = [
      ...Object.values(this.world.keys),
      ...(segment === 'token' ? [] : this.world.tokens),
    ].filter((value) => value !== right);
    const made = r.weighted([
      [3, () => r.pick(others)],
      [2, () => right.toUpperCase()],
      [2, () => `${right}%20`],
      [2, () => right.slice(0, -1)],
      [2, () => `${right}0`],
      [1, () => `%${right.charCodeAt(0).toString(16)}${right.slice(1)}`],
      [1, () => right.replaceAll('a', '%61')],
      [2, () => encodeURIComponent(this.text()).slice(0, 2000) || 'x'],
      [1, () => '0'.repeat(32)],
      [1, () => 'x'.repeat(r.int(1000, 3000))],
      [1, () => r.pick(['null', 'undefined', '..', '.', '%00', '%2F', '%2e%2e', "'%20OR%201=1--"])],
      [1, () => `${right}%C3%A7`],
    ])();
    return made === right || made === '' ? `${right}-` : made;
  }

  photoSegment() {
    const r = this.random;
    return r.weighted([
      [4, () => this.rightValue('photo')],
      [3, () => r.pick(EDGE_NUMBERS)],
      [1, () => `+${r.int(0, 30)}`],
      [1, () => `-${r.int(0, 30)}`],
      [
        2,
        () =>
          r.pick([
            'abc',
            '1a',
            '0x10',
            '1%20',
            '%31',
            '%D9%A1',
            '1_000',
            '--1',
            '+-1',
            'e5',
            '1.0',
          ]),
      ],
    ])();
  }

  langQuery() {
    const r = this.random;
    if (r.chance(0.5)) return '';
    // Letters beyond ASCII cannot stand in a request target as they are.
    const lang = r.pick(LANGS).replace(/[^\x21-\x7e]/gu, (c) => encodeURIComponent(c));
    return r.pick([
      `?lang=${lang}`,
      `?x=1&lang=${lang}`,
      `?LANG=${lang}`,
      `?lang=${lang}&lang=de`,
      `?${lang}`,
      '?',
      '?&&&',
    ]);
  }

  // The key header of a feed: {headers, right}.
  feedHeader(feed, wantRight) {
    const r = this.random;
    const right = this.world.keys.platform;
    const name = r.pick(['x-zelvorin-key', 'X-Zelvorin-Key', 'X-ZELVORIN-KEY']);
    if (wantRight) return { headers: { [name]: right }, right: true };
    const value = r.weighted([
      [3, () => null],
      [2, () => ''],
      [2, () => `${right} `],
      [2, () => right.toUpperCase()],
      [2, () => right.slice(1)],
      [2, () => r.pick(Object.values(this.world.keys).filter((key) => key !== right))],
      [1, () => `${right}\u00e7`],
      [1, () => `\t${right}`],
      [1, () => 'x'.repeat(r.int(100, 4000))],
    ])();
    if (value === null) return { headers: {}, right: false };
    // HTTP drops the blanks around a header value: a key with them around it is the right one.
    return { headers: { [name]: value }, right: value.replace(/^[ \t]+|[ \t]+$/g, '') === right };
  }

  // ---- requests ----

  // The next request: {name, method, target, bytes, contentType, headers, right, expect}, where
  // expect is {status, plain (a beginning) | text (the exact error) | empty} when the answer is
  // foretold, else null.
  next() {
    const r = this.random;
    const stop = this.tour.shift();
    const name = stop?.name ?? r.pick(this.routeNames);
    const route = ROUTES[name];
    const right = stop ? stop.right : r.chance(0.75);
    const call = { name, method: route.method, headers: {}, contentType: null, bytes: null };
    call.right = right;
    call.expect = null;

    if (route.segment === 'photo') {
      const segment = this.photoSegment();
      call.target = route.path(segment);
      if (!/^[+-]?\d+$/.test(segment) || !this.fitsInt64(segment))
        call.expect = { status: 400, plain: PLAIN_BEGINNINGS.badSegment };
    } else if (route.segment) {
      const value = right ? this.rightValue(route.segment) : this.wrongValue(route.segment);
      const query = route.method === 'GET' && route.segment !== 'display' ? this.langQuery() : '';
      call.target = route.path(value) + query;
    } else {
      call.target = route.path();
      const header = this.feedHeader(route.feed, right);
      call.headers = header.headers;
      call.right = header.right;
    }

    // A known path with a method it does not have.
    if (!stop && r.chance(0.03)) {
      // Not the other of GET and POST: several paths have both, as two routes.
      call.method = r.pick(['PUT', 'DELETE', 'PATCH']);
      call.bytes = r.chance(0.5) ? Buffer.from('{}') : null;
      call.contentType = call.bytes ? 'application/json' : null;
      call.expect = { status: 405, empty: true };
      return call;
    }

    if (!route.body) {
      // A GET may carry a body all the same; the route reads none.
      if (r.chance(0.05)) {
        call.bytes = Buffer.from(writeJson(this.anyValue(2)));
        call.contentType = 'application/json';
      }
      if (!call.expect && !call.right && route.segment !== 'photo')
        call.expect = { status: 400, text: WRONG_VALUE_TEXTS[route.segment] };
      // HEAD is answered as GET would be, without the body.
      if (!stop && r.chance(0.04)) call.method = 'HEAD';
      return call;
    }

    const shape = stop
      ? 'json'
      : r.weighted([
          [80, 'json'],
          [7, 'not-json'],
          [4, 'deep'],
          [5, 'content-type'],
          [0.6, 'over-limit'],
        ]);
    call.contentType = 'application/json';
    call.shape = shape;
    if (shape === 'json') {
      call.bytes = Buffer.from(writeJson(this.bodyFor(name)), 'utf8');
    } else if (shape === 'not-json') {
      call.bytes = this.notJson(name);
      call.expect = { status: 400, plain: PLAIN_BEGINNINGS.notJson };
    } else if (shape === 'deep') {
      const depth = r.int(129, 50_000);
      const inner = r.chance(0.5)
        ? `${'['.repeat(depth)}1${']'.repeat(depth)}`
        : `${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}`;
      call.bytes = Buffer.from(r.chance(0.5) ? `{"items":${inner}}` : inner);
      call.expect = { status: 400, plain: PLAIN_BEGINNINGS.notJson };
    } else if (shape === 'content-type') {
      call.bytes = Buffer.from(writeJson(this.bodyFor(name)), 'utf8');
      const [type, refused] = r.pick([
        [null, true],
        ['text/plain', true],
        ['application/x-www-form-urlencoded', true],
        ['multipart/form-data; boundary=x', true],
        ['application/jsonx', true],
        ['', true],
        ['application/json; charset=utf-8', false],
        ['APPLICATION/JSON', false],
        ['application/vnd.zelvorin+json', false],
      ]);
      call.contentType = type;
      if (refused) call.expect = { status: 415, plain: PLAIN_BEGINNINGS.mediaType };
    } else {
      const size = BODY_LIMIT + r.int(1, 100_000);
      const head = '{"note":"';
      call.bytes = Buffer.concat([
        Buffer.from(head),
        Buffer.alloc(size - head.length - 2, 'a'),
        Buffer.from('"}'),
      ]);
      call.chunked = r.chance(0.3);
      call.expect = { status: 413, plain: PLAIN_BEGINNINGS.tooLarge };
    }
    // Any body over the limit is refused whole, before anything reads it.
    if (call.bytes.length > BODY_LIMIT)
      call.expect = { status: 413, plain: PLAIN_BEGINNINGS.tooLarge };
    // A readable body with the wrong key or value is refused by the key check, whatever it holds.
    if (call.expect === null && !call.right)
      call.expect = { status: 400, text: WRONG_VALUE_TEXTS[route.segment ?? route.feed] };
    return call;
  }

  fitsInt64(segment) {
    try {
      const value = BigInt(segment);
      return value >= -(2n ** 63n) && value < 2n ** 63n;
    } catch {
      return false;
    }
  }

  // Bytes that are not one JSON value.
  notJson(name) {
    const r = this.random;
    // An object, so that every piece cut from its front and every doubling of it is no JSON.
    const made = writeJson(this.bodyFor(name));
    const good = made.startsWith('{') ? made : '{"note":"a"}';
    return r.pick([
      () => Buffer.alloc(0),
      () => Buffer.from(' \n\t'),
      () => Buffer.from(good.slice(0, Math.max(1, r.int(1, good.length - 1)))),
      () => Buffer.from(`${good}x`),
      () => Buffer.from(`${good}${good}`),
      () => Buffer.from("{'kind': 'WAITER'}"),
      () => Buffer.from('{"rating": NaN}'),
      () => Buffer.from('{"rating": 1e400}'),
      () => Buffer.from('{"phone": 05321234567}'),
      () => Buffer.from('{"items": [1, 2, ]}'),
      () => Buffer.from(`{"note": ${quote('a')} /* c */}`),
      () => Buffer.from('{"note": "\\ud800"}'),
      () => Buffer.from('{"note": "a\u0001b"}'),
      () => Buffer.concat([Buffer.from('{"note": "a'), Buffer.from([0xc3]), Buffer.from('"}')]),
      () =>
        Buffer.concat([
          Buffer.from('{"kind": "'),
          Buffer.from([0xed, 0xa0, 0x80]),
          Buffer.from('"}'),
        ]),
      () => Buffer.from([0xff, 0xfe, 0x7b, 0x00, 0x7d, 0x00]),
    ])();
  }
}
