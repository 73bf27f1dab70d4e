// The table codes' QR encoder: byte mode, error-correction level M, versions 3 to 6, the mask
// chosen by the lowest penalty score. It runs entirely in the page. The matrix is a list of rows,
// each a list of modules, true for dark.

export const QR_TOO_LONG_TEXT = "QR adresi çok uzun";

export interface QrVersion {
  version: number;
  size: number;
  dataCodewords: number;
  blocks: number;
  ecPerBlock: number;
}

// Level M; all blocks of a version have the same size.
export const QR_VERSIONS: readonly QrVersion[] = [
  { version: 3, size: 29, dataCodewords: 44, blocks: 1, ecPerBlock: 26 },
  { version: 4, size: 33, dataCodewords: 64, blocks: 2, ecPerBlock: 18 },
  { version: 5, size: 37, dataCodewords: 86, blocks: 2, ecPerBlock: 24 },
  { version: 6, size: 41, dataCodewords: 108, blocks: 4, ecPerBlock: 16 },
];

export type QrMatrix = boolean[][];

// GF(256) with the field polynomial x⁸ + x⁴ + x³ + x² + 1 and α = 2.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let value = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = value;
    LOG[value] = i;
    value <<= 1;
    if (value & 0x100) value ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}

export function gfMultiply(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]];
}

// The generator of degree n, highest power first (its leading coefficient, 1, included).
export function generatorPolynomial(degree: number): number[] {
  let poly = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j] ^= poly[j];
      next[j + 1] ^= gfMultiply(poly[j], EXP[i]);
    }
    poly = next;
  }
  return poly;
}

// The error-correction codewords of one block: the remainder of the data followed by n zeros,
// divided by the generator of degree n.
export function reedSolomon(data: readonly number[], degree: number): number[] {
  const generator = generatorPolynomial(degree);
  const remainder = new Array<number>(degree).fill(0);
  for (const codeword of data) {
    const factor = codeword ^ remainder[0];
    remainder.shift();
    remainder.push(0);
    for (let i = 0; i < degree; i++) remainder[i] ^= gfMultiply(generator[i + 1], factor);
  }
  return remainder;
}

export function chooseVersion(byteCount: number): QrVersion | null {
  return QR_VERSIONS.find((entry) => entry.dataCodewords >= byteCount + 2) ?? null;
}

// The data codewords: mode 0100, the count in 8 bits, the bytes, the terminator 0000, then the
// pad codewords 0xEC and 0x11 in turn.
export function dataCodewords(bytes: Uint8Array, version: QrVersion): number[] {
  const codewords: number[] = [];
  let previous = 0x4;
  const push = (byte: number) => {
    codewords.push(((previous & 0xf) << 4) | (byte >> 4));
    previous = byte & 0xf;
  };
  push(bytes.length);
  for (const byte of bytes) push(byte);
  codewords.push((previous & 0xf) << 4);
  for (let pad = 0; codewords.length < version.dataCodewords; pad++) {
    codewords.push(pad % 2 === 0 ? 0xec : 0x11);
  }
  return codewords;
}

// The final sequence: data codewords then EC codewords, each taken across the blocks.
export function finalSequence(data: readonly number[], version: QrVersion): number[] {
  const perBlock = version.dataCodewords / version.blocks;
  const blocks: number[][] = [];
  for (let b = 0; b < version.blocks; b++)
    blocks.push(data.slice(b * perBlock, (b + 1) * perBlock));
  const ec = blocks.map((block) => reedSolomon(block, version.ecPerBlock));
  const sequence: number[] = [];
  for (let i = 0; i < perBlock; i++) for (const block of blocks) sequence.push(block[i]);
  for (let i = 0; i < version.ecPerBlock; i++) for (const block of ec) sequence.push(block[i]);
  return sequence;
}

// The 15 format bits of level M with a mask.
export function formatBits(mask: number): number {
  let remainder = mask << 10;
  for (let bit = 14; bit >= 10; bit--) {
    if (remainder & (1 << bit)) remainder ^= 0x537 << (bit - 10);
  }
  return ((mask << 10) | remainder) ^ 0x5412;
}

// The cells of the format information for bit i: [row, column] of both copies.
export function formatCells(size: number, bit: number): [[number, number], [number, number]] {
  const inColumn: [number, number] =
    bit <= 5 ? [bit, 8] : bit === 6 ? [7, 8] : bit === 7 ? [8, 8] : [size - 15 + bit, 8];
  const inRow: [number, number] =
    bit <= 7 ? [8, size - 1 - bit] : bit === 8 ? [8, 7] : [8, 14 - bit];
  return [inColumn, inRow];
}

const MASKS: readonly ((i: number, j: number) => boolean)[] = [
  (i, j) => (i + j) % 2 === 0,
  (i) => i % 2 === 0,
  (_, j) => j % 3 === 0,
  (i, j) => (i + j) % 3 === 0,
  (i, j) => (Math.floor(i / 2) + Math.floor(j / 3)) % 2 === 0,
  (i, j) => ((i * j) % 2) + ((i * j) % 3) === 0,
  (i, j) => (((i * j) % 2) + ((i * j) % 3)) % 2 === 0,
  (i, j) => (((i + j) % 2) + ((i * j) % 3)) % 2 === 0,
];

export function maskApplies(mask: number, row: number, column: number): boolean {
  return MASKS[mask](row, column);
}

type Cell = boolean | null;

// The function patterns of a version, with the format cells reserved (filled for mask 0).
export function functionPatterns(size: number): Cell[][] {
  const grid: Cell[][] = Array.from({ length: size }, () => new Array<Cell>(size).fill(null));
  const finder = (top: number, left: number) => {
    for (let dr = -4; dr <= 4; dr++) {
      for (let dc = -4; dc <= 4; dc++) {
        const row = top + 3 + dr;
        const column = left + 3 + dc;
        if (row < 0 || row >= size || column < 0 || column >= size) continue;
        const distance = Math.max(Math.abs(dr), Math.abs(dc));
        grid[row][column] = distance !== 2 && distance !== 4;
      }
    }
  };
  finder(0, 0);
  finder(0, size - 7);
  finder(size - 7, 0);
  const centre = size - 7;
  for (let dr = -2; dr <= 2; dr++) {
    for (let dc = -2; dc <= 2; dc++) {
      grid[centre + dr][centre + dc] = Math.max(Math.abs(dr), Math.abs(dc)) !== 1;
    }
  }
  for (let i = 8; i <= size - 9; i++) {
    grid[6][i] = i % 2 === 0;
    grid[i][6] = i % 2 === 0;
  }
  writeFormat(grid, 0);
  return grid;
}

function writeFormat(grid: Cell[][], mask: number): void {
  const size = grid.length;
  const bits = formatBits(mask);
  for (let bit = 0; bit < 15; bit++) {
    const dark = ((bits >> bit) & 1) === 1;
    for (const [row, column] of formatCells(size, bit)) grid[row][column] = dark;
  }
  grid[size - 8][8] = true;
}

// The data positions in their filling order: column pairs from the right edge, skipping column 6,
// upward first and then alternating; the right cell of a row before the left one.
export function dataPositions(grid: readonly Cell[][]): [number, number][] {
  const size = grid.length;
  const positions: [number, number][] = [];
  let upward = true;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let step = 0; step < size; step++) {
      const row = upward ? size - 1 - step : step;
      for (const column of [right, right - 1]) {
        if (grid[row][column] === null) positions.push([row, column]);
      }
    }
    upward = !upward;
  }
  return positions;
}

// The penalty of one row or column for its runs: each maximal run of five or more modules of
// one colour adds its length − 2.
export function runPenalty(line: readonly boolean[]): number {
  let score = 0;
  let run = 1;
  for (let k = 1; k <= line.length; k++) {
    if (k < line.length && line[k] === line[k - 1]) {
      run++;
    } else {
      if (run >= 5) score += run - 2;
      run = 1;
    }
  }
  return score;
}

const FINDER_LIKE = [true, false, true, true, true, false, true];
const FOUR_LIGHT = [false, false, false, false];
const FINDER_THEN_LIGHT = [...FINDER_LIKE, ...FOUR_LIGHT];
const LIGHT_THEN_FINDER = [...FOUR_LIGHT, ...FINDER_LIKE];

// The penalty of one row or column for finder look-alikes lying wholly inside it: 40 for each
// dark-light-dark-dark-dark-light-dark with four light modules after it, and 40 for each with
// four light modules before it.
export function finderPenalty(line: readonly boolean[]): number {
  let score = 0;
  for (let start = 0; start + 11 <= line.length; start++) {
    const matches = (expected: readonly boolean[]) =>
      expected.every((value, offset) => line[start + offset] === value);
    if (matches(FINDER_THEN_LIGHT)) score += 40;
    if (matches(LIGHT_THEN_FINDER)) score += 40;
  }
  return score;
}

// 3 for each 2 × 2 square of one colour, overlapping squares each counted.
export function blockPenalty(matrix: QrMatrix): number {
  let score = 0;
  for (let r = 0; r + 1 < matrix.length; r++) {
    for (let c = 0; c + 1 < matrix[r].length; c++) {
      const colour = matrix[r][c];
      if (
        matrix[r][c + 1] === colour &&
        matrix[r + 1][c] === colour &&
        matrix[r + 1][c + 1] === colour
      )
        score += 3;
    }
  }
  return score;
}

// 10 for every full 5 % that the share of dark modules lies away from half.
export function balancePenalty(dark: number, modules: number): number {
  return 10 * Math.floor(Math.abs((20 * dark) / modules - 10));
}

// The penalty score of a finished matrix.
export function penaltyScore(matrix: QrMatrix): number {
  const n = matrix.length;
  let score = 0;
  for (let i = 0; i < n; i++) {
    const row = matrix[i];
    const column = matrix.map((cells) => cells[i]);
    score += runPenalty(row) + runPenalty(column) + finderPenalty(row) + finderPenalty(column);
  }
  const dark = matrix.reduce((sum, row) => sum + row.filter(Boolean).length, 0);
  return score + blockPenalty(matrix) + balancePenalty(dark, n * n);
}

export interface QrSymbol {
  version: number;
  mask: number;
  matrix: QrMatrix;
}

// The symbol of a mask: the function patterns, the data bits XOR the mask, its format bits.
export function symbolWithMask(text: string, mask: number): QrSymbol {
  const bytes = new TextEncoder().encode(text);
  const version = chooseVersion(bytes.length);
  if (version === null) throw new Error(QR_TOO_LONG_TEXT);
  const base = functionPatterns(version.size);
  const positions = dataPositions(base);
  const sequence = finalSequence(dataCodewords(bytes, version), version);
  const grid = base.map((row) => [...row]);
  positions.forEach(([row, column], index) => {
    const codeword = sequence[index >> 3];
    const bit = codeword === undefined ? false : ((codeword >> (7 - (index & 7))) & 1) === 1;
    grid[row][column] = bit !== maskApplies(mask, row, column);
  });
  writeFormat(grid, mask);
  return { version: version.version, mask, matrix: grid.map((row) => row.map(Boolean)) };
}

// Every mask in turn; the lowest score wins, the lower mask on a tie.
export function encodeQrSymbol(text: string): QrSymbol {
  let best: QrSymbol | null = null;
  let bestScore = Infinity;
  for (let mask = 0; mask < 8; mask++) {
    const symbol = symbolWithMask(text, mask);
    const score = penaltyScore(symbol.matrix);
    if (score < bestScore) {
      best = symbol;
      bestScore = score;
    }
  }
  return best!;
}

// The module matrix of a text; throws "QR adresi çok uzun" for one over 106 bytes.
export function encodeQr(text: string): QrMatrix {
  return encodeQrSymbol(text).matrix;
}

// The dark modules as one SVG path, with a quiet zone of four modules on every side.
export function qrSvgPath(text: string): { path: string; side: number } {
  const matrix = encodeQr(text);
  let path = "";
  matrix.forEach((row, r) =>
    row.forEach((dark, c) => {
      if (dark) path += `M${c + 4} ${r + 4}h1v1h-1z`;
    }),
  );
  return { path, side: matrix.length + 8 };
}
