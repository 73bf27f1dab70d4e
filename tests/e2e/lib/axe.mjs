// Accessibility checks of the screens with axe-core (from web/node_modules): the page as it is
// now, judged against the WCAG 2.x A and AA rules and axe's best practices. Only the serious and
// critical findings count against a screen; the rest are axe's advice.

import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const AXE_SOURCE = join(REPO, 'web', 'node_modules', 'axe-core', 'axe.min.js');
const COUNTED = new Set(['serious', 'critical']);

let source;

/**
 * The serious and critical findings on the page as it is now, one line each: the rule, its
 * impact, where (the element's selector) and what is wrong. The script goes in through the
 * browser's debugging protocol, so that the page's own rules about scripts do not stop it.
 */
export async function accessibilityFindings(page) {
  source ??= readFileSync(AXE_SOURCE, 'utf8');
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(source);
  // Motion would catch a colour halfway through its change. The rule goes in as a constructed
  // style sheet: the pages' content policy refuses an inline <style>.
  const still =
    '*, *::before, *::after { transition: none !important; animation: none !important; }';
  await page.evaluate((text) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    window.__stillSheet = sheet;
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }, still);
  try {
    const violations = await page.evaluate(async () => {
      const result = await window.axe.run(document, {
        runOnly: {
          type: 'tag',
          values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
        },
        resultTypes: ['violations'],
      });
      return result.violations.map((violation) => ({
        id: violation.id,
        impact: violation.impact,
        help: violation.help,
        nodes: violation.nodes.map((node) => ({
          impact: node.impact,
          target: node.target.join(' '),
          summary: node.failureSummary ?? '',
        })),
      }));
    });
    const found = [];
    for (const violation of violations) {
      for (const node of violation.nodes) {
        const impact = node.impact ?? violation.impact;
        if (!COUNTED.has(impact)) continue;
        const detail = node.summary.replace(/\s+/g, ' ').trim().slice(0, 200);
        found.push(`${violation.id} (${impact}) at ${node.target}: ${violation.help}. ${detail}`);
      }
    }
    return found;
  } finally {
    await page
      .evaluate(() => {
        document.adoptedStyleSheets = document.adoptedStyleSheets.filter(
          (sheet) => sheet !== window.__stillSheet,
        );
        delete window.__stillSheet;
      })
      .catch(() => {});
  }
}

/** Collects the findings of the screens a scenario photographs, by screen, for one final case. */
export class AccessibilityLog {
  constructor() {
    this.byScreen = new Map();
  }

  async check(page, screen) {
    const found = await accessibilityFindings(page);
    if (found.length > 0) this.byScreen.set(screen, found);
  }

  /** Photographs the screen and checks it. */
  async shoot(runner, page, screen) {
    const path = await runner.shoot(page, screen);
    await this.check(page, screen);
    return path;
  }

  /** Throws with every finding when a screen had any. */
  assertClean() {
    const lines = [...this.byScreen].map(
      ([screen, found]) => `${screen}:\n  ${found.join('\n  ')}`,
    );
    if (lines.length > 0) {
      throw new Error(`serious or critical accessibility findings:\n${lines.join('\n')}`);
    }
  }
}
