// How the browser tests reach the staff application: by roles, accessible names and the Turkish
// texts that the screens show, never by class names, so that a change of markup that keeps what
// a person sees keeps the tests working.

// Money as the screens show it: "1.234,56 ₺" from kuruş.
export function money(kurus) {
  const sign = kurus < 0 ? '-' : '';
  const abs = Math.abs(Math.trunc(kurus));
  const lira = Math.floor(abs / 100)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return `${sign}${lira},${String(abs % 100).padStart(2, '0')} ₺`;
}

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Accessible names join the texts of a control's parts, with or without blanks between them
// ("Masa 1Boş · 4 kişilik" is as likely as "Masa 1 Boş · 4 kişilik"). These match the text as a
// whole word all the same: "Masa 1" but not "Masa 12".
const wordEnd = (text) =>
  /\p{N}$/u.test(text) ? '(?!\\p{N})' : /\p{L}$/u.test(text) ? '(?!\\p{L})' : '';

/** A name that starts with the text as a whole word. */
export const startsWith = (text) => new RegExp(`^\\s*${escapeRegExp(text)}${wordEnd(text)}`, 'u');

const touchPages = new WeakSet();

/**
 * Opens the application in a new browser context of the given window size, with its own cookies
 * and storage. A touch viewport taps; a desktop one clicks. Uncaught page errors are collected.
 */
export async function openApp(browser, baseUrl, viewport) {
  const context = await browser.newContext({
    viewport: { width: viewport.width, height: viewport.height },
    hasTouch: viewport.touch,
    isMobile: false,
    locale: 'tr-TR',
    timezoneId: 'Europe/Istanbul',
    colorScheme: 'light',
    baseURL: baseUrl,
  });
  context.setDefaultTimeout(10_000);
  context.setDefaultNavigationTimeout(20_000);
  const page = await context.newPage();
  if (viewport.touch) touchPages.add(page);
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(baseUrl, { waitUntil: 'domcontentloaded' });
  return { context, page, pageErrors };
}

/** Taps on a touch viewport, clicks elsewhere. */
export async function tap(locator) {
  const page = locator.page();
  if (touchPages.has(page)) await locator.tap();
  else await locator.click();
}

export const lockHeading = (page) => page.getByRole('heading', { name: 'PIN gir', exact: true });
export const navigation = (page) => page.getByRole('navigation', { name: 'Ana menü' });
// A navigation item's label comes last in its name, after a badge or the member's name.
export const navItem = (page, name) =>
  navigation(page).getByRole('button', { name: new RegExp(`${escapeRegExp(name)}\\s*$`, 'u') });

/** The keypad key of one digit: its accessible name is the digit alone. */
export const digitKey = (scope, digit) => scope.getByRole('button', { name: digit, exact: true });

/** Enters a PIN on the lock screen's keypad, digit by digit. */
export async function enterPin(page, pin) {
  await lockHeading(page).waitFor();
  for (const digit of pin) await tap(digitKey(page, digit));
}

/** Logs in and waits until the lock is gone and the floor shows. */
export async function login(page, pin) {
  await enterPin(page, pin);
  await lockHeading(page).waitFor({ state: 'hidden' });
  await floorHeading(page).waitFor();
}

export const floorHeading = (page) => page.getByRole('heading', { name: 'Salon', exact: true });

/** A table card or tile on the floor, by the table's name at the start of its accessible name. */
export const tableButton = (page, name) =>
  page.getByRole('main').getByRole('button', { name: startsWith(name) });

/** The dialog whose heading is the given title (the cash sheet, the search, ...). */
export const dialog = (page, title) =>
  page.getByRole('dialog').filter({ has: page.getByRole('heading', { name: title, exact: true }) });

/** The order screen's back button, on whichever pane shows. */
const backButton = (page) =>
  page.getByRole('button', { name: 'Salona dön', exact: true }).filter({ visible: true }).first();

/** Waits for the order screen: its back button shows on either pane, whatever the width. */
export async function waitForOrderScreen(page) {
  await backButton(page).waitFor();
}

/** Leaves the order screen by its back button and waits for the floor. */
export async function backToFloor(page) {
  await tap(backButton(page));
  await floorHeading(page).waitFor();
}

/**
 * On a narrow order screen only one pane shows; the ticket pane is behind "Adisyonu gör". Shows
 * it when that button is there, and does nothing on a wide screen.
 */
export async function showTicketPane(page) {
  const button = page
    .getByRole('button', { name: startsWith('Adisyonu gör') })
    .filter({ visible: true });
  const ticket = page
    .getByRole('region', { name: 'Adisyon', exact: true })
    .filter({ visible: true });
  // Either one shows once the screen has settled (a narrow screen hides the button while the
  // options drawer is open).
  await button.or(ticket).first().waitFor();
  if (await button.isVisible()) {
    await tap(button);
    await ticket.waitFor();
  }
}

/** And back to the menu pane ("Ürün" in the header of a narrow order screen). */
export async function showMenuPane(page) {
  const button = page.getByRole('button', { name: 'Ürün', exact: true });
  if (await button.isVisible()) await tap(button);
}

/** Waits for visible text anywhere on the page (the first match), within the default limit. */
export async function expectText(page, text, options = {}) {
  const locator =
    typeof text === 'string'
      ? page.getByText(text, { exact: options.exact ?? false })
      : page.getByText(text);
  await locator.first().waitFor({ state: 'visible', timeout: options.timeout });
  return locator.first();
}

/**
 * A live strip by its name, with its entries on show. On a phone a strip is folded to one line,
 * "{name} · {count}": this checks that line against the count when one is given, and opens it.
 */
export async function openStrip(page, name, { count } = {}) {
  const strip = page.getByRole('region', { name, exact: true });
  await strip.waitFor();
  const fold = strip.getByRole('button', { name: new RegExp(`^${escapeRegExp(name)} · \\d+$`) });
  if ((await fold.count()) === 0) return strip;
  if (count !== undefined) {
    await strip.getByRole('button', { name: `${name} · ${count}`, exact: true }).waitFor();
    const listed = await strip.getByRole('listitem').count();
    assert(listed === 0, `the folded strip "${name}" shows ${listed} entries`);
    const box = await strip.boundingBox();
    assert(box && box.height <= 50, `the folded strip "${name}" is ${box?.height} px high`);
  }
  if ((await fold.getAttribute('aria-expanded')) === 'false') await tap(fold);
  await strip.getByRole('listitem').first().waitFor();
  return strip;
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

/** Polls an async condition until it holds or the time is up; the message says what was awaited. */
export async function waitUntil(
  condition,
  { timeout = 10_000, interval = 100, message = 'condition' } = {},
) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      if (await condition()) return;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(
        `timed out after ${timeout} ms waiting for ${message}${last ? ` (${last.message})` : ''}`,
      );
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/**
 * Names of the controls in reach that are smaller than a fingertip (48 px either way) on the page
 * as it is now: buttons, links, inputs, selects and text areas, whether enabled or not. A control
 * just tapped stays pressed (shrunk by its press animation) until the next touch, so the controls
 * are measured at rest.
 */
export async function smallControls(page, minimum = 48) {
  // The press animation is a transition: without it the pressed control is at its full size at
  // once, not partway back. The rule goes in as a constructed style sheet: the pages' content
  // policy refuses an inline <style>, and the tests must not break it themselves.
  const rule = ':active { transform: none !important; } * { transition: none !important; }';
  await page.evaluate((text) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    window.__restSheet = sheet;
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }, rule);
  try {
    return await measureControls(page, minimum);
  } finally {
    await page.evaluate(() => {
      document.adoptedStyleSheets = document.adoptedStyleSheets.filter(
        (sheet) => sheet !== window.__restSheet,
      );
      delete window.__restSheet;
    });
  }
}

async function measureControls(page, minimum) {
  return page.evaluate((limit) => {
    const found = [];
    for (const element of document.querySelectorAll(
      'button, a[href], input, select, textarea, [role="button"]',
    )) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) continue;
      const style = getComputedStyle(element);
      if (style.visibility === 'hidden' || element.closest('[inert]')) continue;
      // A control under an overlay (the order screen under the payment screen) is not in reach.
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      if (top === null || !(element === top || element.contains(top))) continue;
      // Half a pixel of rounding is not a smaller control.
      if (box.width < limit - 0.5 || box.height < limit - 0.5) {
        const name =
          element.getAttribute('aria-label') ?? element.textContent?.trim() ?? element.tagName;
        found.push(`"${name.slice(0, 40)}" ${Math.round(box.width)}×${Math.round(box.height)}`);
      }
    }
    return found;
  }, minimum);
}

/**
 * Where the main navigation sits: a column at the left from 768 px, a bar along the bottom below.
 * Answers what is wrong, or null.
 */
export async function navigationMisplaced(page, viewport) {
  const box = await navigation(page).boundingBox();
  if (!box) return 'the main navigation is not shown';
  const near = (a, b) => Math.abs(a - b) <= 1;
  if (viewport.width >= 768) {
    if (!near(box.x, 0) || !near(box.width, 96))
      return `expected a 96 px column at the left, got ${JSON.stringify(box)}`;
  } else if (!near(box.y + box.height, viewport.height) || !near(box.width, viewport.width)) {
    return `expected a bar along the bottom, got ${JSON.stringify(box)}`;
  }
  return null;
}
