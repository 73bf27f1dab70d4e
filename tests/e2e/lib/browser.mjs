// Launches the system's Chromium through playwright-core, which is installed with the web
// application's packages (its own browser download is not used). The browser is found through the
// --chromium option or ZELVORIN_CHROMIUM, else on PATH.

import { accessSync, constants, existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { onCleanup } from './cleanup.mjs';

const BROWSER_NAMES = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];

// Without the background-networking switches Chromium keeps calling Google's hosts, which a
// closed network refuses many times a second; the tests need nothing but the local server.
const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function findChromium(configured) {
  if (configured) {
    if (!isExecutable(configured)) throw new Error(`chromium not executable: ${configured}`);
    return configured;
  }
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of BROWSER_NAMES) {
      const candidate = join(folder, name);
      if (folder && isExecutable(candidate)) return candidate;
    }
  }
  throw new Error(
    `no Chromium on PATH (looked for ${BROWSER_NAMES.join(', ')}); pass --chromium <path>`,
  );
}

function isExecutable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export async function loadPlaywright(repoRoot) {
  const entry = join(repoRoot, 'web', 'node_modules', 'playwright-core', 'index.mjs');
  if (!existsSync(entry)) {
    throw new Error(`playwright-core is not installed: ${entry} (run npm ci in web/)`);
  }
  return import(pathToFileURL(entry).href);
}

/**
 * Launches a headless browser. Playwright gives it a fresh profile folder of its own (under the
 * run's temporary folder, see run.mjs) and removes it when the browser closes. `extraArgs` are
 * further Chromium switches.
 */
export async function launchBrowser({
  playwright,
  executablePath,
  launchMs = 30_000,
  extraArgs = [],
}) {
  const browser = await playwright.chromium.launch({
    executablePath,
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
    timeout: launchMs,
  });
  const close = onCleanup('close the browser', () => browser.close());
  return { browser, close };
}

// The mark of the line that a page's own listener writes for each policy violation it sees.
const VIOLATION_MARK = 'content-policy-violation:';

/**
 * Watches every page that the browser opens from now on (through newContext and newPage) for a
 * broken content-security policy: the console's own "Refused to ..." errors and each
 * securitypolicyviolation event, which a listener added at document start writes to the console.
 * `take()` answers what was seen since the last call and forgets it; `assertNone(what)` throws
 * with the list when anything was seen.
 */
export function watchContentPolicy(browser) {
  let seen = [];
  const watchPage = (page) =>
    page.on('console', (message) => {
      const text = message.text();
      if (
        message.type() === 'error' &&
        (text.startsWith(VIOLATION_MARK) || text.includes('Content Security Policy'))
      )
        seen.push(`${page.url()}: ${text}`);
    });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    await context.addInitScript((mark) => {
      document.addEventListener('securitypolicyviolation', (event) => {
        const where = event.sourceFile ? ` at ${event.sourceFile}:${event.lineNumber}` : '';
        console.error(
          `${mark} ${event.effectiveDirective} blocked ${event.blockedURI || '(inline)'}${where}`,
        );
      });
    }, VIOLATION_MARK);
    context.on('page', watchPage);
    for (const page of context.pages()) watchPage(page);
    return context;
  };
  return {
    take() {
      const found = seen;
      seen = [];
      return found;
    },
    assertNone(what) {
      const found = this.take();
      if (found.length > 0)
        throw new Error(`${what}: ${found.length} policy violations\n${found.join('\n')}`);
    },
  };
}
