// The load run's flatness check on made-up series: a leak of memory or of descriptors after the
// warm-up is caught, however it grows, while the noise of work in flight, a climb during the
// warm-up only and a shrinking figure pass.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { flatness, median } from './flatness.mjs';

const STEP_MS = 2000;
const WARMUP_MS = 60_000;
// Ten minutes of samples, one every two seconds.
const COUNT = 301;

// A series of COUNT samples whose value at a time is shape(at) rounded, plus a fixed pattern of
// noise (no randomness: the same series every run).
function series(shape, noise = 0) {
  const pattern = [0, 1, -1, 2, -2, 0, 1, -1];
  return Array.from({ length: COUNT }, (_, n) => {
    const at = n * STEP_MS;
    return { at, value: Math.round(shape(at) + noise * pattern[n % pattern.length]) };
  });
}

const MIB = 1024; // the memory series are in kB, as /proc reports them
const memory = { warmupMs: WARMUP_MS, percent: 10, slack: 4 * MIB };
const files = { warmupMs: WARMUP_MS, percent: 10, slack: 16 };
const minutes = (at) => at / 60_000;

describe('the flatness check', () => {
  const cases = [
    // [name, series, settings, flat]
    ['steady memory with noise', series(() => 60 * MIB, 2 * MIB), memory, true],
    [
      'memory that climbs in the warm-up only',
      series((at) => (at < WARMUP_MS ? 20 * MIB + (40 * MIB * at) / WARMUP_MS : 60 * MIB)),
      memory,
      true,
    ],
    ['memory that shrinks', series((at) => 80 * MIB - 2 * MIB * minutes(at)), memory, true],
    [
      'memory just inside the margin',
      series((at) => 60 * MIB + ((9 * MIB) / 9) * Math.max(0, minutes(at) - 1)),
      memory,
      true,
    ],
    [
      'memory leaking a little every minute',
      series((at) => 60 * MIB + 1.5 * MIB * minutes(at)),
      memory,
      false,
    ],
    [
      'memory that jumps once late in the run',
      series((at) => (minutes(at) < 8 ? 60 * MIB : 75 * MIB), MIB),
      memory,
      false,
    ],
    [
      'a burst of sockets in the middle only',
      series((at) => (minutes(at) > 4 && minutes(at) < 5 ? 400 : 230), 6),
      files,
      true,
    ],
    ['descriptors steady with noise', series(() => 230, 8), files, true],
    [
      'one descriptor kept every ten seconds',
      series((at) => 230 + Math.floor(at / 10_000)),
      files,
      false,
    ],
    [
      'descriptors that stop being closed late in the run',
      series((at) => 230 + Math.max(0, at - 480_000) / 1000),
      files,
      false,
    ],
  ];

  for (const [name, samples, settings, flat] of cases) {
    test(name, () => {
      const result = flatness(samples, settings);
      assert.equal(result.flat, flat, JSON.stringify(result));
      assert.equal(result.growth, result.end - result.start);
    });
  }

  test('the ends are medians of the first samples after the warm-up and of the last ones', () => {
    const values = [900, 900, 10, 12, 11, 13, 500, 14, 20, 21, 5, 22, 23];
    const samples = values.map((value, n) => ({ at: n * 1000, value }));
    const result = flatness(samples, { warmupMs: 2000, window: 5, slack: 0 });
    assert.equal(result.start, 12);
    assert.equal(result.end, 21);
    assert.equal(result.limit, 12 + 1.2);
    assert.equal(result.flat, false);
    assert.equal(median([4, 1, 3, 2]), 2.5);
  });

  test('too few samples after the warm-up are an error, not a pass', () => {
    const samples = series(() => 100).filter((sample) => sample.at < WARMUP_MS + 8 * STEP_MS);
    assert.throws(() => flatness(samples, files), /samples after the warm-up/);
    assert.throws(
      () =>
        flatness(
          series(() => 100),
          { warmupMs: WARMUP_MS },
        ),
      /slack/,
    );
  });
});
