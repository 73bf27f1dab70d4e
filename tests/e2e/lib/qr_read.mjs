// Reads a QR code back from a screenshot of its picture, so that the browser tests check what a
// phone's camera would see: the PNG is decoded, each module is sampled at its centre, and the
// symbol is read by the standard's rules (format information, unmasking, the module walk, the
// blocks with a syndrome check, the byte-mode segment). Byte mode, level M, versions 3 to 6.

import { inflateSync } from 'node:zlib';

/** Decodes an 8-bit, non-interlaced PNG (as browsers' screenshots are) to grey levels. */
export function pngGrey(buffer) {
  const signature = '89504e470d0a1a0a';
  if (buffer.subarray(0, 8).toString('hex') !== signature) throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('ascii', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[body[9]];
      if (!channels) throw new Error(`PNG colour type ${body[9]} is not read here`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const grey = (x, y) => {
    const at = y * stride + x * channels;
    return channels >= 3 ? (pixels[at] + pixels[at + 1] + pixels[at + 2]) / 3 : pixels[at];
  };
  return { width, height, grey };
}

/** The module matrix of a picture `side` modules wide (quiet zone of four included). */
export function sampleModules(png, side) {
  const step = png.width / side;
  const n = side - 8;
  return Array.from({ length: n }, (_, r) =>
    Array.from({ length: n }, (_, c) => {
      const x = Math.floor((c + 4.5) * step);
      const y = Math.floor((r + 4.5) * step);
      return png.grey(x, y) < 128;
    }),
  );
}

const FORMAT_M = [
  '101010000010010',
  '101000100100101',
  '101111001111100',
  '101101101001011',
  '100010111111001',
  '100000011001110',
  '100111110010111',
  '100101010100000',
];

const MASKS = [
  (i, j) => (i + j) % 2 === 0,
  (i) => i % 2 === 0,
  (_, j) => j % 3 === 0,
  (i, j) => (i + j) % 3 === 0,
  (i, j) => (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0,
  (i, j) => ((i * j) % 2) + ((i * j) % 3) === 0,
  (i, j) => (((i * j) % 2) + ((i * j) % 3)) % 2 === 0,
  (i, j) => (((i + j) % 2) + ((i * j) % 3)) % 2 === 0,
];

const BLOCKS = { 3: [1, 26], 4: [2, 18], 5: [2, 24], 6: [4, 16] };

function gfMul(a, b) {
  let product = 0;
  for (; b > 0; b >>= 1) {
    if (b & 1) product ^= a;
    a = a & 0x80 ? ((a << 1) ^ 0x11d) & 0xff : a << 1;
  }
  return product;
}

function syndrome(codewords, k) {
  let x = 1;
  for (let i = 0; i < k; i++) x = gfMul(x, 2);
  return codewords.reduce((acc, cw) => gfMul(acc, x) ^ cw, 0);
}

function isFunction(n, r, c) {
  if (r < 9 && c < 9) return true;
  if (r < 9 && c >= n - 8) return true;
  if (r >= n - 8 && c < 9) return true;
  if (r === 6 || c === 6) return true;
  return Math.abs(r - (n - 7)) <= 2 && Math.abs(c - (n - 7)) <= 2;
}

/** The text of a symbol, or an Error saying what could not be read. */
export function readQr(m) {
  const n = m.length;
  const version = (n - 17) / 4;
  if (!BLOCKS[version]) throw new Error(`a ${n}-module symbol is not version 3 to 6`);
  const cells = [
    [8, 0],
    [8, 1],
    [8, 2],
    [8, 3],
    [8, 4],
    [8, 5],
    [8, 7],
    [8, 8],
    [7, 8],
    [5, 8],
    [4, 8],
    [3, 8],
    [2, 8],
    [1, 8],
    [0, 8],
  ];
  const format = cells.map(([r, c]) => (m[r][c] ? '1' : '0')).join('');
  const mask = FORMAT_M.indexOf(format);
  if (mask < 0) throw new Error(`format ${format} is not level M`);

  const bits = [];
  let upward = true;
  for (let col = n - 1; col > 0; col -= 2) {
    if (col === 6) col--;
    for (let k = 0; k < n; k++) {
      const r = upward ? n - 1 - k : k;
      for (const c of [col, col - 1]) {
        if (!isFunction(n, r, c)) bits.push(m[r][c] !== MASKS[mask](r, c));
      }
    }
    upward = !upward;
  }
  const codewords = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) {
    codewords.push(bits.slice(i, i + 8).reduce((acc, bit) => (acc << 1) | (bit ? 1 : 0), 0));
  }
  const [count, ecPer] = BLOCKS[version];
  const dataPer = Math.floor(codewords.length / count) - ecPer;
  const blocks = Array.from({ length: count }, () => []);
  for (let i = 0; i < dataPer * count; i++) blocks[i % count].push(codewords[i]);
  for (let i = 0; i < ecPer * count; i++) blocks[i % count].push(codewords[dataPer * count + i]);
  for (const block of blocks) {
    for (let k = 0; k < ecPer; k++) {
      if (syndrome(block, k) !== 0) throw new Error('a block fails its error-correction check');
    }
  }
  const stream = blocks
    .flatMap((block) => block.slice(0, dataPer))
    .flatMap((cw) => [...cw.toString(2).padStart(8, '0')].map((b) => b === '1'));
  let at = 0;
  const take = (width) => {
    let value = 0;
    for (let i = 0; i < width; i++) value = value * 2 + (stream[at++] ? 1 : 0);
    return value;
  };
  if (take(4) !== 0b0100) throw new Error('not byte mode');
  const length = take(8);
  const bytes = Uint8Array.from({ length }, () => take(8));
  return new TextDecoder().decode(bytes);
}

/** Reads the QR picture of an SVG element on the page from a screenshot of it. */
export async function readQrPicture(locator) {
  const viewBox = await locator.getAttribute('viewBox');
  const side = Number(viewBox.split(' ')[2]);
  const png = pngGrey(await locator.screenshot());
  return readQr(sampleModules(png, side));
}
