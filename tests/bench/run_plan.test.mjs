// Which runs `make bench` makes: every benchmark binary once, no helper binary; the LAN load and
// the shell and node benchmarks that print figures, each told where the build is the way its
// options say.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { planRuns } from '../../bench/run_plan.mjs';

const BUILD = '/b';
const BENCH = '/r/bench';
const NODE = '/usr/bin/node';
const plan = (binaries, scripts = []) =>
  planRuns({ buildDir: BUILD, benchDir: BENCH, binaries, scripts, node: NODE });
const node = (file, options) =>
  [
    "import { parseArgs } from 'node:util';",
    "import { printFigure } from './figure.mjs';",
    `const { values } = parseArgs({ options: { ${options} } });`,
  ].join('\n');

describe('the benchmark binaries', () => {
  test('runs each once in name order, with no arguments, and no helper', () => {
    const runs = plan([
      'stock_back_room_bench',
      'order_path_bench',
      'desktop_writer_bench',
      'commit_floor_bench',
      'CMakeFiles',
      'notes.txt',
    ]);
    assert.deepEqual(
      runs.map((run) => [run.name, run.command, run.args]),
      [
        ['commit_floor_bench', '/b/bench/commit_floor_bench', []],
        ['order_path_bench', '/b/bench/order_path_bench', []],
        ['stock_back_room_bench', '/b/bench/stock_back_room_bench', []],
      ],
    );
  });
});

describe('the scripts of bench/', () => {
  const cases = [
    // [case, script, the run expected as [command, args], or null for none]
    [
      'the LAN load',
      { file: 'lan_load.sh', text: 'wrk ...' },
      [`${BENCH}/lan_load.sh`, ['/b/zelvorin']],
    ],
    [
      'a shell benchmark printing figures',
      { file: 'disk.sh', text: 'printf \'@figure {"name":"d"}\\n\'' },
      [`${BENCH}/disk.sh`, ['/b/zelvorin']],
    ],
    ['a shell helper', { file: 'seed.sh', text: 'sqlite3 ...' }, null],
    [
      'a node benchmark taking the build folder',
      { file: 'guest_first_load.mjs', text: node('g', "build: { type: 'string' }") },
      [NODE, [`${BENCH}/guest_first_load.mjs`, '--build', BUILD]],
    ],
    [
      'a node benchmark taking the program',
      { file: 'lan_round_trip.mjs', text: node('l', "binary: { type: 'string' }") },
      [NODE, [`${BENCH}/lan_round_trip.mjs`, '--binary', '/b/zelvorin']],
    ],
    [
      'a node benchmark reading argv itself',
      { file: 'plain.mjs', text: "import { printFigure } from './figure.mjs';\nprocess.argv" },
      [NODE, [`${BENCH}/plain.mjs`]],
    ],
    [
      'a node helper',
      { file: 'lan_load_idle.mjs', text: "import net from 'node:net';\n// no figures" },
      null,
    ],
    [
      'a node file naming the figure module in a comment only',
      { file: 'notes.mjs', text: "// figures come from './figure.mjs'\nexport const a = 1;" },
      null,
    ],
    [
      'the figure module itself',
      { file: 'figure.mjs', text: 'export function printFigure(name, value, unit, goal) {}' },
      null,
    ],
    [
      'the runner',
      { file: 'run_all.mjs', text: "import { collectFigures } from './figure_table.mjs';" },
      null,
    ],
    ['a Lua script of wrk', { file: 'lan_load_command.lua', text: 'wrk.method = "POST"' }, null],
  ];
  for (const [name, script, expected] of cases)
    test(name, () => {
      const runs = plan([], [script]);
      if (expected === null) assert.deepEqual(runs, []);
      else
        assert.deepEqual(
          runs.map((run) => [run.command, run.args]),
          [expected],
        );
    });

  test('runs the binaries, then the shell benchmarks, then the node ones, each in name order', () => {
    const runs = plan(
      ['b_bench', 'a_bench'],
      [
        { file: 'z.mjs', text: node('z', '') },
        { file: 'lan_load.sh', text: '' },
        { file: 'a.mjs', text: node('a', '') },
        { file: 'b.sh', text: '@figure' },
      ],
    );
    assert.deepEqual(
      runs.map((run) => run.name),
      ['a_bench', 'b_bench', 'bench/b.sh', 'bench/lan_load.sh', 'bench/a.mjs', 'bench/z.mjs'],
    );
  });
});
