// Which runs `make bench` makes of a build, in order, from what the build and bench/ hold: every
// benchmark binary once but the helpers other benchmarks start, then bench/lan_load.sh and any
// other shell benchmark that prints figure lines, then every node benchmark that prints figures
// through bench/figure.mjs, told where the build is the way its options say. No benchmark is run
// twice: one that compares two settings measures both in its one run.

import { join } from 'node:path';

// Binaries that other benchmarks start with arguments of their own: lan_load.sh runs the till's
// writer beside the LAN load.
export const HELPERS = new Set(['desktop_writer_bench']);

const PRINTS_FIGURES_NODE = /^import [^;]* from '\.\/figure\.mjs';/m;
const TAKES_BUILD = /['"]--build['"]|\bbuild: \{/;
const TAKES_BINARY = /['"]--binary['"]|\bbinary: \{/;

/**
 * The runs, each { name, command, args }.
 *   buildDir   the build folder (its program is <buildDir>/zelvorin)
 *   benchDir   the folder of the scripts (bench/)
 *   binaries   the file names in <buildDir>/bench/
 *   scripts    the scripts of bench/ as { file, text }
 *   node       the node executable
 */
export function planRuns({ buildDir, benchDir, binaries, scripts, node }) {
  const runs = [];
  for (const name of [...binaries].sort()) {
    if (!name.endsWith('_bench') || HELPERS.has(name)) continue;
    runs.push({ name, command: join(buildDir, 'bench', name), args: [] });
  }
  const program = join(buildDir, 'zelvorin');
  const sorted = [...scripts].sort((a, b) => a.file.localeCompare(b.file));
  for (const { file, text } of sorted) {
    if (!file.endsWith('.sh')) continue;
    if (file !== 'lan_load.sh' && !text.includes('@figure')) continue;
    runs.push({ name: `bench/${file}`, command: join(benchDir, file), args: [program] });
  }
  for (const { file, text } of sorted) {
    if (!file.endsWith('.mjs') || !PRINTS_FIGURES_NODE.test(text)) continue;
    const args = [join(benchDir, file)];
    if (TAKES_BUILD.test(text)) args.push('--build', buildDir);
    else if (TAKES_BINARY.test(text)) args.push('--binary', program);
    runs.push({ name: `bench/${file}`, command: node, args });
  }
  return runs;
}
