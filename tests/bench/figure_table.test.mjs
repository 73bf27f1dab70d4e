// The table of `make bench`: figure lines read or refused, goals judged at their edges, and a run
// compared with a saved one in the direction each figure improves.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  collectFigures,
  compareFigure,
  compareWithBaseline,
  formatTable,
  higherIsBetter,
  judge,
  parseFigureLine,
  parseGoal,
} from '../../bench/figure_table.mjs';

const line = (object) => `@figure ${JSON.stringify(object)}`;

describe('reading figure lines', () => {
  const figures = [
    // [case, line, figure read]
    [
      'a figure with a goal',
      line({ name: 'reorder', value: 42.5, unit: 'ms', goal: '< 100' }),
      { name: 'reorder', value: 42.5, unit: 'ms', goal: '< 100' },
    ],
    [
      'a figure for information',
      line({ name: 'lan health', value: 190000, unit: 'req/s' }),
      { name: 'lan health', value: 190000, unit: 'req/s' },
    ],
    [
      'a value the C++ writer printed as null (NaN)',
      line({ name: 'till p99', value: null, unit: 'ms', goal: '<= 2' }),
      { name: 'till p99', value: null, unit: 'ms', goal: '<= 2' },
    ],
    [
      'a negative value and a goal in exponent form',
      line({ name: 'growth', value: -3, unit: '%', goal: '< 1e-1' }),
      { name: 'growth', value: -3, unit: '%', goal: '< 1e-1' },
    ],
    [
      'a line ending in a carriage return',
      `${line({ name: 'bundle', value: 250, unit: 'KB', goal: '<= 300' })}\r`,
      { name: 'bundle', value: 250, unit: 'KB', goal: '<= 300' },
    ],
    [
      'a line indented by its benchmark',
      `  ${line({ name: 'ratio', value: 1.2, unit: 'x', goal: '>= 0.25' })}`,
      { name: 'ratio', value: 1.2, unit: 'x', goal: '>= 0.25' },
    ],
  ];
  for (const [name, text, expected] of figures)
    test(`reads ${name}`, () => assert.deepEqual(parseFigureLine(text), { figure: expected }));

  const others = [
    // [case, line]
    [
      'a Google Benchmark row',
      'BM_AddLineAlone/iterations:2000/manual_time   312 us   290 us  2000',
    ],
    ['an empty line', ''],
    ['a figure mentioned inside a sentence', 'the runner reads @figure {"name":"x"} lines'],
    ['the word alone', '@figures are printed below'],
  ];
  for (const [name, text] of others)
    test(`passes over ${name}`, () => assert.equal(parseFigureLine(text), null));

  const broken = [
    // [case, line, part of the problem's text]
    ['text that is not JSON', '@figure {"name":"a","value":1,', 'not JSON'],
    ['an array', '@figure [1,2]', 'not an object'],
    ['JSON null', '@figure null', 'not an object'],
    ['no name', line({ value: 1, unit: 'ms' }), 'no name'],
    ['a blank name', line({ name: '  ', value: 1, unit: 'ms' }), 'no name'],
    ['a value given as text', line({ name: 'a', value: '1.5', unit: 'ms' }), 'not a number'],
    ['no value at all', line({ name: 'a', unit: 'ms' }), 'not a number'],
    ['an unknown unit', line({ name: 'a', value: 1, unit: 'sec' }), 'unknown unit'],
    ['no unit', line({ name: 'a', value: 1 }), 'unknown unit'],
    ['a goal without a space', line({ name: 'a', value: 1, unit: 'x', goal: '<=2' }), 'goal'],
    ['a goal of equality', line({ name: 'a', value: 1, unit: 'x', goal: '== 2' }), 'goal'],
    ['a goal in words', line({ name: 'a', value: 1, unit: 'x', goal: '<= two' }), 'goal'],
    ['a goal given as a number', line({ name: 'a', value: 1, unit: 'x', goal: 2 }), 'goal'],
  ];
  for (const [name, text, problem] of broken)
    test(`reports ${name}`, () => {
      const parsed = parseFigureLine(text);
      assert.ok(parsed?.error, `no problem reported for ${text}`);
      assert.match(parsed.error, new RegExp(problem));
    });

  test('keeps the first of two figures of one name and reports the second', () => {
    const { figures: read, problems } = collectFigures([
      { source: 'one_bench', text: `${line({ name: 'a', value: 1, unit: 'ms' })}\nother output\n` },
      {
        source: 'two_bench',
        text: [
          line({ name: 'a', value: 2, unit: 'ms' }),
          line({ name: 'b', value: 3, unit: 'us' }),
          '@figure {broken',
        ].join('\n'),
      },
    ]);
    assert.deepEqual(read, [
      { name: 'a', value: 1, unit: 'ms', source: 'one_bench' },
      { name: 'b', value: 3, unit: 'us', source: 'two_bench' },
    ]);
    assert.equal(problems.length, 2);
    assert.match(problems[0], /^two_bench: .*"a".*one_bench/);
    assert.match(problems[1], /^two_bench: not JSON/);
  });
});

describe('judging a figure against its goal', () => {
  const cases = [
    // [value, goal, verdict]
    [99.9, '< 100', 'met'],
    [100, '< 100', 'not met'],
    [100, '<= 100', 'met'],
    [100.01, '<= 100', 'not met'],
    [0.25, '>= 0.25', 'met'],
    [0.2499, '>= 0.25', 'not met'],
    [0.25, '> 0.25', 'not met'],
    [0.26, '> 0.25', 'met'],
    [-5, '< 10', 'met'],
    [0.3334, '<= 0.3333', 'not met'],
    [null, '<= 2', 'not met'],
    [null, undefined, 'info'],
    [5, undefined, 'info'],
  ];
  for (const [value, goal, verdict] of cases)
    test(`${value} against ${goal ?? 'no goal'} is ${verdict}`, () =>
      assert.equal(judge({ name: 'f', value, unit: 'ms', goal }), verdict));

  test('reads every comparison of a goal', () => {
    for (const op of ['<', '<=', '>=', '>'])
      assert.deepEqual(parseGoal(`${op} 1.5`), { op, target: 1.5 });
    assert.equal(parseGoal('~ 1'), null);
  });
});

describe('comparing a run with the saved one', () => {
  const cases = [
    // [case, unit, goal, earlier value, value, change (+ is worse), worse]
    ['a time 10 % longer', 'ms', undefined, 100, 110, 10, false],
    ['a time more than 10 % longer', 'ms', undefined, 100, 110.5, 10.5, true],
    ['a time shorter', 'us', undefined, 200, 100, -50, false],
    ['a size grown by a fifth', 'KB', '< 300', 200, 240, 20, true],
    ['a ratio under a ceiling that rose', 'x', '<= 2', 1, 1.25, 25, true],
    ['a ratio over a floor that rose', 'x', '>= 0.25', 0.5, 0.75, -50, false],
    ['a ratio over a floor that fell by a fifth', 'x', '>= 0.25', 0.5, 0.4, 20, true],
    ['requests per second down by a fifth', 'req/s', undefined, 1000, 800, 20, true],
    ['requests per second down by a twentieth', 'req/s', undefined, 1000, 950, 5, false],
    ['requests per second up', 'req/s', '> 100', 1000, 2000, -100, false],
    ['a requests figure with a ceiling goal', 'req/s', '< 500', 400, 480, 20, true],
    ['a percentage up by 12 points', '%', '< 10', 2, 14, 12, true],
    ['a percentage up by 8 points', '%', '< 10', -3, 5, 8, false],
    ['a negative time figure that fell', 'us', undefined, -100, -120, -20, false],
  ];
  for (const [name, unit, goal, before, after, change, worse] of cases)
    test(name, () => {
      const compared = compareFigure(
        { name: 'f', value: after, unit, goal },
        { name: 'f', value: before, unit, goal },
      );
      assert.equal(Number(compared.change.toFixed(9)), change);
      assert.equal(compared.worse, worse);
      assert.equal(compared.previous, before);
    });

  const direction = [
    // [unit, goal, higher is better]
    ['ms', undefined, false],
    ['us', undefined, false],
    ['x', undefined, false],
    ['KB', undefined, false],
    ['%', undefined, false],
    ['req/s', undefined, true],
    ['x', '>= 0.25', true],
    ['x', '> 1', true],
    ['req/s', '<= 5', false],
  ];
  for (const [unit, goal, higher] of direction)
    test(`${unit} with ${goal ?? 'no goal'} is better ${higher ? 'higher' : 'lower'}`, () =>
      assert.equal(higherIsBetter({ name: 'f', value: 1, unit, goal }), higher));

  const nothing = [
    // [case, figure, saved figure]
    ['no saved figure', { name: 'f', value: 1, unit: 'ms' }, undefined],
    ['the unit changed', { name: 'f', value: 1, unit: 'ms' }, { name: 'f', value: 1, unit: 'us' }],
    ['no value now', { name: 'f', value: null, unit: 'ms' }, { name: 'f', value: 1, unit: 'ms' }],
    ['no value then', { name: 'f', value: 1, unit: 'ms' }, { name: 'f', value: null, unit: 'ms' }],
  ];
  for (const [name, figure, saved] of nothing)
    test(`compares nothing when ${name}`, () => assert.equal(compareFigure(figure, saved), null));

  test('an earlier value of zero gives no relative change and is not marked', () => {
    const compared = compareFigure(
      { name: 'f', value: 5, unit: 'ms' },
      { name: 'f', value: 0, unit: 'ms' },
    );
    assert.equal(compared.change, null);
    assert.equal(compared.worse, false);
  });

  test('names the saved figures this run did not print', () => {
    const { comparisons, missing } = compareWithBaseline(
      [
        { name: 'kept', value: 130, unit: 'ms' },
        { name: 'new', value: 1, unit: 'ms' },
      ],
      {
        figures: [
          { name: 'kept', value: 100, unit: 'ms' },
          { name: 'gone', value: 1, unit: 'ms' },
        ],
      },
    );
    assert.deepEqual(missing, ['gone']);
    assert.equal(comparisons.get('kept').worse, true);
    assert.equal(comparisons.get('new'), null);
  });
});

describe('the table', () => {
  const figures = [
    { name: 'reorder', value: 42.125, unit: 'ms', goal: '< 100' },
    { name: 'menu_engineering 1 year', value: 250, unit: 'ms', goal: '< 200' },
    { name: 'lan health', value: 190000, unit: 'req/s' },
    { name: 'till p99', value: null, unit: 'ms', goal: '<= 2' },
  ];
  const rowOf = (lines, name) => lines.find((text) => text.startsWith(name));

  test('shows each figure with its value, unit, goal and verdict', () => {
    const lines = formatTable(figures);
    const expected = [
      // [figure, cells in the row]
      ['reorder', ['42.13', 'ms', '< 100', 'met']],
      ['menu_engineering 1 year', ['250.0', 'ms', '< 200', 'not met']],
      ['lan health', ['190000', 'req/s', '(info)']],
      ['till p99', ['-', 'ms', '<= 2', 'not met']],
    ];
    for (const [name, cells] of expected) {
      const row = rowOf(lines, name);
      assert.ok(row, `no row for ${name}`);
      assert.deepEqual(
        row
          .slice(name.length)
          .trim()
          .split(/\s{2,}/),
        cells,
      );
    }
    assert.ok(lines.includes('4 figures: 1 met, 2 not met, 1 for information'));
  });

  test('marks a figure more than 10 % worse than the saved run', () => {
    const baseline = {
      figures: [
        { name: 'reorder', value: 30, unit: 'ms', goal: '< 100' },
        { name: 'lan health', value: 200000, unit: 'req/s' },
        { name: 'forecast', value: 10, unit: 'ms' },
      ],
    };
    const { comparisons, missing } = compareWithBaseline(figures, baseline);
    const lines = formatTable(figures, { comparisons, missing, baselineName: 'the baseline' });
    assert.match(rowOf(lines, 'reorder'), /30\.00 \(\+40\.4 % WORSE\)$/);
    assert.match(rowOf(lines, 'lan health'), /200000 \(\+5\.0 %\)$/);
    assert.doesNotMatch(rowOf(lines, 'menu_engineering 1 year'), /WORSE|\(/);
    assert.ok(lines.some((text) => /; 1 more than 10 % worse than the baseline$/.test(text)));
    assert.ok(lines.includes('in the baseline but not in this run: forecast'));
  });
});
