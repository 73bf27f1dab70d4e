// The figures the browser tests report: the size of the built page after Brotli, how long a tap
// takes to show on screen, and what the screens' polls cost the page's main thread. They are
// printed for people to read; only the size has a limit that a test holds it to.

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

/** Brotli sizes (quality 11, as a server or the build's embedding would) of the JS and CSS files. */
export function bundleSizes(distDir) {
  const assets = join(distDir, 'assets');
  const files = readdirSync(assets)
    .filter((name) => /\.(js|css)$/.test(name))
    .map((name) => {
      const bytes = readFileSync(join(assets, name));
      const brotli = brotliCompressSync(bytes, {
        params: {
          [constants.BROTLI_PARAM_QUALITY]: 11,
          [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
        },
      }).length;
      return { name, raw: statSync(join(assets, name)).size, brotli };
    });
  const total = files.reduce((sum, file) => sum + file.brotli, 0);
  return { files, total };
}

/** Nearest-rank percentile of a list of numbers (p in 0..100). */
export function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length, Math.max(1, rank)) - 1];
}

export function median(values) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
export const ms = (value) => `${value.toFixed(1)} ms`;

// The main-thread counters of Chromium's Performance domain, in seconds since the page started.
const THREAD_METRICS = ['TaskDuration', 'ScriptDuration', 'LayoutDuration', 'RecalcStyleDuration'];

/**
 * Watches a page that is left alone for `windowMs` and reports the main thread's busy time per
 * 2 s (one round of the 2 s polls, two ticks of the clock) and the command calls seen meanwhile.
 * The page's own timers are all that run, so the figure is what its polling costs.
 */
export async function idleMainThreadCost(page, { windowMs = 10_000 } = {}) {
  const session = await page.context().newCDPSession(page);
  try {
    // Thread time where the platform has it, so that other processes on the machine do not
    // count; wall time otherwise.
    await session
      .send('Performance.enable', { timeDomain: 'threadTicks' })
      .catch(() => session.send('Performance.enable'));
    const read = async () => {
      const { metrics } = await session.send('Performance.getMetrics');
      return Object.fromEntries(metrics.map((metric) => [metric.name, metric.value]));
    };
    let commands = 0;
    const commandNames = new Map();
    const seen = (request) => {
      if (!request.url().endsWith('/api/command')) return;
      commands += 1;
      const name = commandName(request.postData());
      commandNames.set(name, (commandNames.get(name) ?? 0) + 1);
    };
    page.on('request', seen);
    const before = await read();
    const started = Date.now();
    await page.waitForTimeout(windowMs);
    const after = await read();
    const elapsed = Date.now() - started;
    page.off('request', seen);
    const per2s = {};
    for (const name of THREAD_METRICS) {
      per2s[name] = (((after[name] ?? 0) - (before[name] ?? 0)) * 1000 * 2000) / elapsed;
    }
    return {
      elapsedMs: elapsed,
      per2s,
      commandsPer2s: (commands * 2000) / elapsed,
      commandNames: Object.fromEntries([...commandNames].sort()),
    };
  } finally {
    await session.detach().catch(() => {});
  }
}

function commandName(body) {
  try {
    const parsed = JSON.parse(body ?? '');
    return parsed.cmd === 'module' ? `module:${parsed.args?.action}` : String(parsed.cmd);
  } catch {
    return '?';
  }
}

export function describeCost(cost) {
  const { per2s } = cost;
  const calls = Object.entries(cost.commandNames)
    .map(([name, count]) => `${name}×${count}`)
    .join(', ');
  return (
    `main thread ${ms(per2s.TaskDuration)} per 2 s (script ${ms(per2s.ScriptDuration)}, ` +
    `style ${ms(per2s.RecalcStyleDuration)}, layout ${ms(per2s.LayoutDuration)}); ` +
    `${cost.commandsPer2s.toFixed(1)} commands per 2 s over ${(cost.elapsedMs / 1000).toFixed(1)} s` +
    (calls ? ` [${calls}]` : '')
  );
}
