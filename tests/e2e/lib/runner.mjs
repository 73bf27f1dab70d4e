// A small runner for the browser tests: named cases run in order, each within its own time
// limit, with a screenshot of the page when a case fails. Later cases of a group are skipped when
// an earlier one they depend on failed, so that one broken step gives one failure, not ten.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

export class Runner {
  constructor({ outputDir, log = (line) => process.stdout.write(`${line}\n`) }) {
    this.outputDir = outputDir;
    this.log = log;
    this.results = [];
    this.figures = [];
  }

  /**
   * Runs one case. `body` receives nothing and returns a promise; `page` (optional) is
   * photographed on failure; `needs` names cases that must have passed first.
   */
  async run(name, body, { timeoutMs = 60_000, page = null, needs = [] } = {}) {
    const missing = needs.filter((need) => !this.passed(need));
    if (missing.length > 0) {
      this.results.push({ name, status: 'skipped', detail: `needs: ${missing.join(', ')}` });
      this.log(`SKIP  ${name} (needs ${missing.join(', ')})`);
      return false;
    }
    const started = Date.now();
    let timer;
    try {
      await Promise.race([
        Promise.resolve().then(body),
        new Promise((_, reject) => {
          timer = setTimeout(
            () => reject(new Error(`no result within ${timeoutMs / 1000} s`)),
            timeoutMs,
          );
        }),
      ]);
      const ms = Date.now() - started;
      this.results.push({ name, status: 'passed', ms });
      this.log(`PASS  ${name} (${ms} ms)`);
      return true;
    } catch (error) {
      const detail = error?.message ?? String(error);
      this.results.push({ name, status: 'failed', detail });
      this.log(`FAIL  ${name}\n      ${detail.split('\n').join('\n      ')}`);
      if (page) await this.shoot(page, `FAILED-${slug(name)}`).catch(() => {});
      return false;
    } finally {
      clearTimeout(timer);
    }
  }

  /** Records a case as skipped, for one whose feature this build does not hold. */
  skip(name, detail) {
    this.results.push({ name, status: 'skipped', detail });
    this.log(`SKIP  ${name} (${detail})`);
  }

  /** The same runner, with results shared, saving its pictures under another folder. */
  inFolder(outputDir) {
    return Object.create(this, { outputDir: { value: outputDir } });
  }

  passed(name) {
    return this.results.some((result) => result.name === name && result.status === 'passed');
  }

  /** Saves a full-window picture of the page under the output folder; returns its path. */
  async shoot(page, name) {
    mkdirSync(this.outputDir, { recursive: true });
    const path = join(this.outputDir, `${name}.png`);
    await page.screenshot({ path, timeout: 10_000 });
    return path;
  }

  /** Records a measured figure (reported, never a pass or fail by itself). */
  figure(label, text) {
    this.figures.push({ label, text });
    this.log(`      ${label}: ${text}`);
  }

  // Skips follow from a failure, which is already counted.
  get failed() {
    return this.results.filter((result) => result.status === 'failed');
  }
}

export function slug(text) {
  return text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/ı/g, 'i')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '');
}
