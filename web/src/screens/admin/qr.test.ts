import { describe, expect, it } from "vitest";
import {
  QR_TOO_LONG_TEXT,
  balancePenalty,
  blockPenalty,
  chooseVersion,
  dataCodewords,
  encodeQr,
  encodeQrSymbol,
  finderPenalty,
  formatBits,
  generatorPolynomial,
  penaltyScore,
  qrSvgPath,
  reedSolomon,
  runPenalty,
  symbolWithMask,
  type QrMatrix,
} from "./qr";

// The 15-bit format strings of level M for masks 0 to 7, as the standard's table lists them.
const FORMAT_M = [
  "101010000010010",
  "101000100100101",
  "101111001111100",
  "101101101001011",
  "100010111111001",
  "100000011001110",
  "100111110010111",
  "100101010100000",
];

// The standard's mask conditions, written out again for the reader below (i row, j column).
const READER_MASKS: ((i: number, j: number) => boolean)[] = [
  (i, j) => (i + j) % 2 === 0,
  (i) => i % 2 === 0,
  (_, j) => j % 3 === 0,
  (i, j) => (i + j) % 3 === 0,
  (i, j) => (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0,
  (i, j) => ((i * j) % 2) + ((i * j) % 3) === 0,
  (i, j) => (((i * j) % 2) + ((i * j) % 3)) % 2 === 0,
  (i, j) => (((i + j) % 2) + ((i * j) % 3)) % 2 === 0,
];

// Level M, versions 3 to 6: blocks and EC codewords per block.
const READER_BLOCKS: Record<number, [number, number]> = {
  3: [1, 26],
  4: [2, 18],
  5: [2, 24],
  6: [4, 16],
};

const bitsOf = (text: string) => [...text].map((c) => c === "1");

// The format string read from the copy around the top-left finder, most significant bit first:
// along row 8 from column 0 (skipping the timing column), then up column 8 (skipping row 6).
function topLeftFormat(m: QrMatrix): string {
  const cells: [number, number][] = [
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
  return cells.map(([r, c]) => (m[r][c] ? "1" : "0")).join("");
}

// The second copy: up column 8 from the bottom, then along row 8 towards the right edge.
function splitFormat(m: QrMatrix): string {
  const n = m.length;
  const cells: [number, number][] = [];
  for (let r = n - 1; r >= n - 7; r--) cells.push([r, 8]);
  for (let c = n - 8; c < n; c++) cells.push([8, c]);
  return cells.map(([r, c]) => (m[r][c] ? "1" : "0")).join("");
}

// Whether a module belongs to a function pattern or the format areas of a version 3 to 6 symbol.
function isFunction(n: number, r: number, c: number): boolean {
  if (r < 9 && c < 9) return true; // top-left finder, separator and format
  if (r < 9 && c >= n - 8) return true; // top-right finder, separator and format
  if (r >= n - 8 && c < 9) return true; // bottom-left finder, separator, format, dark module
  if (r === 6 || c === 6) return true; // timing
  return Math.abs(r - (n - 7)) <= 2 && Math.abs(c - (n - 7)) <= 2; // alignment
}

// An evaluation of the codeword polynomial at α^k (highest power first), in GF(256).
function evaluate(codewords: number[], k: number): number {
  const mul = (a: number, b: number) => {
    let product = 0;
    for (; b > 0; b >>= 1, a = a & 0x80 ? ((a << 1) ^ 0x11d) & 0xff : a << 1) {
      if (b & 1) product ^= a;
    }
    return product;
  };
  let x = 1;
  for (let i = 0; i < k; i++) x = mul(x, 2);
  return codewords.reduce((acc, cw) => mul(acc, x) ^ cw, 0);
}

interface Read {
  version: number;
  mask: number;
  text: string;
  padding: number[];
}

// A reader written from the standard's rules apart from the encoder: format, unmasking, the
// module walk, de-interleaving, a syndrome check of every block, and the byte-mode segment.
function readSymbol(m: QrMatrix): Read {
  const n = m.length;
  const version = (n - 17) / 4;
  const format = topLeftFormat(m);
  expect(splitFormat(m)).toBe(format);
  const mask = FORMAT_M.indexOf(format);
  expect(mask).toBeGreaterThanOrEqual(0);
  expect(m[n - 8][8]).toBe(true);

  const bits: boolean[] = [];
  let upward = true;
  for (let col = n - 1; col > 0; col -= 2) {
    if (col === 6) col--;
    for (let k = 0; k < n; k++) {
      const r = upward ? n - 1 - k : k;
      for (const c of [col, col - 1]) {
        if (!isFunction(n, r, c)) bits.push(m[r][c] !== READER_MASKS[mask](r, c));
      }
    }
    upward = !upward;
  }
  const codewords: number[] = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) {
    codewords.push(bits.slice(i, i + 8).reduce((acc, bit) => (acc << 1) | (bit ? 1 : 0), 0));
  }
  const [blockCount, ecPerBlock] = READER_BLOCKS[version];
  const total = (codewords.length / blockCount) | 0;
  const dataPerBlock = total - ecPerBlock;
  const blocks: number[][] = Array.from({ length: blockCount }, () => []);
  for (let i = 0; i < dataPerBlock * blockCount; i++) blocks[i % blockCount].push(codewords[i]);
  for (let i = 0; i < ecPerBlock * blockCount; i++)
    blocks[i % blockCount].push(codewords[dataPerBlock * blockCount + i]);
  for (const block of blocks) {
    for (let k = 0; k < ecPerBlock; k++) expect(evaluate(block, k)).toBe(0);
  }
  const data = blocks.flatMap((block) => block.slice(0, dataPerBlock));
  const stream = data.flatMap((cw) => bitsOf(cw.toString(2).padStart(8, "0")));
  const take = (count: number) => {
    const taken = stream.splice(0, count);
    return taken.reduce((acc, bit) => acc * 2 + (bit ? 1 : 0), 0);
  };
  expect(take(4)).toBe(0b0100);
  const length = take(8);
  const bytes = Array.from({ length }, () => take(8));
  expect(take(4)).toBe(0);
  const padding: number[] = [];
  while (stream.length >= 8) padding.push(take(8));
  return { version, mask, text: new TextDecoder().decode(new Uint8Array(bytes)), padding };
}

const textOf = (length: number) =>
  `http://192.168.1.20:8788/qr/${"0123456789abcdef".repeat(8)}`
    .slice(0, length)
    .padEnd(length, "x");

describe("the QR encoder's parts against the standard's known values", () => {
  it("writes the format strings of level M", () => {
    for (let mask = 0; mask < 8; mask++) {
      expect(formatBits(mask).toString(2).padStart(15, "0")).toBe(FORMAT_M[mask]);
    }
  });

  it("builds the generator of degree 7 with the exponents 0, 87, 229, 146, 149, 238, 102, 21", () => {
    const log = (value: number) => {
      let x = 1;
      for (let e = 0; e < 255; e++) {
        if (x === value) return e;
        x = x & 0x80 ? ((x << 1) ^ 0x11d) & 0xff : x << 1;
      }
      return -1;
    };
    expect(generatorPolynomial(7).map(log)).toEqual([0, 87, 229, 146, 149, 238, 102, 21]);
  });

  it.each([
    [
      "01234567 at 1-M",
      [
        0x10, 0x20, 0x0c, 0x56, 0x61, 0x80, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec,
        0x11,
      ],
      [0xa5, 0x24, 0xd4, 0xc1, 0xed, 0x36, 0xc7, 0x87, 0x2c, 0x55],
    ],
    [
      "HELLO WORLD at 1-M",
      [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17],
      [196, 35, 39, 119, 235, 215, 231, 226, 93, 23],
    ],
  ])("computes the error correction of %s", (_, data, ec) => {
    expect(reedSolomon(data, 10)).toEqual(ec);
  });

  it("encodes abc as version 3 with the data codewords 40 36 16 26 30, then the pads", () => {
    const version = chooseVersion(3)!;
    expect(version.version).toBe(3);
    const codewords = dataCodewords(new TextEncoder().encode("abc"), version);
    expect(codewords).toHaveLength(44);
    expect(codewords.slice(0, 8)).toEqual([0x40, 0x36, 0x16, 0x26, 0x30, 0xec, 0x11, 0xec]);
    expect(codewords[43]).toBe(0xec);
  });
});

describe("the QR symbols", () => {
  it.each([
    [1, 3],
    [42, 3],
    [43, 4],
    [62, 4],
    [63, 5],
    [84, 5],
    [85, 6],
    [106, 6],
  ])("of %i bytes are version %i and read back", (length, version) => {
    const text = textOf(length);
    const symbol = encodeQrSymbol(text);
    expect(symbol.version).toBe(version);
    expect(symbol.matrix).toHaveLength(4 * version + 17);
    const read = readSymbol(symbol.matrix);
    expect(read).toMatchObject({ version, mask: symbol.mask, text });
    read.padding.forEach((pad, i) => expect(pad).toBe(i % 2 === 0 ? 0xec : 0x11));
  });

  it("count bytes, not characters, and refuse a text over 106 bytes", () => {
    expect(readSymbol(encodeQr("Çay ve şeker ığdır")).text).toBe("Çay ve şeker ığdır");
    expect(() => encodeQr(textOf(107))).toThrow(QR_TOO_LONG_TEXT);
    expect(() => encodeQr("ş".repeat(54))).toThrow(QR_TOO_LONG_TEXT);
    expect(encodeQr("ş".repeat(53))).toHaveLength(41);
  });

  it.each(
    [
      [42, 3],
      [62, 4],
      [84, 5],
      [106, 6],
    ].flatMap(([length, version]) =>
      [0, 1, 2, 3, 4, 5, 6, 7].map((mask) => [length, version, mask]),
    ),
  )("of %i bytes (version %i) read back with mask %i", (length, version, mask) => {
    const symbol = symbolWithMask(textOf(length), mask);
    expect(readSymbol(symbol.matrix)).toMatchObject({ version, mask, text: textOf(length) });
  });

  it.each([1, 42, 63, 106])("of %i bytes draw the fixed patterns", (length) => {
    const m = encodeQr(textOf(length));
    const n = m.length;
    const finderRow = bitsOf("1111111");
    const finderMiddle = bitsOf("1011101");
    for (const [top, left] of [
      [0, 0],
      [0, n - 7],
      [n - 7, 0],
    ]) {
      expect(m[top].slice(left, left + 7)).toEqual(finderRow);
      expect(m[top + 3].slice(left, left + 7)).toEqual(finderMiddle);
      expect(m[top + 6].slice(left, left + 7)).toEqual(finderRow);
    }
    // Separators: the light ring just inside the corners.
    expect(m[7].slice(0, 8)).toEqual(new Array(8).fill(false));
    expect(m[7].slice(n - 8)).toEqual(new Array(8).fill(false));
    expect(m[n - 8].slice(0, 8)).toEqual(new Array(8).fill(false));
    // Timing on row 6 and column 6.
    for (let i = 8; i <= n - 9; i++) {
      expect(m[6][i]).toBe(i % 2 === 0);
      expect(m[i][6]).toBe(i % 2 === 0);
    }
    // The alignment pattern's rings around (n − 7, n − 7).
    const a = n - 7;
    expect(m[a][a]).toBe(true);
    expect([m[a - 1][a], m[a + 1][a], m[a][a - 1], m[a][a + 1]]).toEqual([
      false,
      false,
      false,
      false,
    ]);
    expect([m[a - 2][a - 2], m[a + 2][a + 2], m[a - 2][a + 2], m[a + 2][a - 2]]).toEqual([
      true,
      true,
      true,
      true,
    ]);
  });

  it("take the mask with the lowest score, the lower mask on a tie", () => {
    for (const length of [1, 20, 42, 43, 84, 106]) {
      const text = textOf(length);
      const scores = [0, 1, 2, 3, 4, 5, 6, 7].map((mask) =>
        penaltyScore(symbolWithMask(text, mask).matrix),
      );
      const lowest = Math.min(...scores);
      expect(encodeQrSymbol(text).mask).toBe(scores.indexOf(lowest));
    }
  });

  it("outline the dark modules with a quiet zone of four modules", () => {
    const text = textOf(10);
    const m = encodeQr(text);
    const { path, side } = qrSvgPath(text);
    expect(side).toBe(m.length + 8);
    const squares = path.match(/M\d+ \d+h1v1h-1z/g) ?? [];
    expect(squares.join("")).toBe(path);
    expect(squares).toHaveLength(m.flat().filter(Boolean).length);
    expect(path.startsWith("M4 4h1v1h-1z")).toBe(true);
    const corners = new Set(squares.map((square) => square.slice(1, square.indexOf("h"))));
    expect(corners.has(`${4 + m.length - 1} 4`)).toBe(true);
    expect([...corners].every((corner) => corner.split(" ").every((v) => Number(v) >= 4))).toBe(
      true,
    );
  });
});

describe("the penalty score", () => {
  const line = (text: string) => bitsOf(text);
  it.each([
    ["1111", 0],
    ["11111", 3],
    ["0111111", 4],
    ["00000100000", 6],
    ["1010101010", 0],
    ["1111111111111", 11],
  ])("scores the runs of %s as %i", (text, score) => {
    expect(runPenalty(line(text))).toBe(score);
  });

  it.each([
    ["10111010000", 40],
    ["00001011101", 40],
    ["000010111010000", 80],
    ["1011101000", 0],
    ["1011101", 0],
    ["10111011000", 0],
  ])("scores the finder look-alikes of %s as %i", (text, score) => {
    expect(finderPenalty(line(text))).toBe(score);
  });

  it.each([
    [["11", "11"], 3],
    [["111", "111"], 6],
    [["111", "111", "111"], 12],
    [["10", "01"], 0],
    [["00", "00"], 3],
  ])("scores the blocks of %j as %i", (rows, score) => {
    expect(blockPenalty(rows.map(line))).toBe(score);
  });

  it.each([
    [50, 100, 0],
    [54, 100, 0],
    [55, 100, 10],
    [45, 100, 10],
    [40, 100, 20],
    [0, 121, 100],
  ])("scores %i dark of %i as %i", (dark, all, score) => {
    expect(balancePenalty(dark, all)).toBe(score);
  });

  it("adds the four rules over rows and columns", () => {
    const light = Array.from({ length: 11 }, () => new Array<boolean>(11).fill(false));
    // 22 lines with a run of 11 (9 each), 100 blocks (3 each), all light (100).
    expect(penaltyScore(light)).toBe(22 * 9 + 100 * 3 + 100);
    const checker = Array.from({ length: 12 }, (_, r) =>
      Array.from({ length: 12 }, (_, c) => (r + c) % 2 === 0),
    );
    expect(penaltyScore(checker)).toBe(0);
  });
});
