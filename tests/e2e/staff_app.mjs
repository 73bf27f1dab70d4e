// The staff application in a browser against the real program: what a person at the counter or
// with a tablet does on a normal day, on one fresh database. The cases run in order and build on
// each other (the cash session opened on the main road pays the order, the table it empties is
// the one it opened), so each viewport gets its own program and data folder.

import http from 'node:http';
import { join } from 'node:path';

import { AccessibilityLog } from './lib/axe.mjs';
import { describeCost, idleMainThreadCost, median, ms, percentile } from './lib/measure.mjs';
import { ADMIN_PIN, WAITER_PIN } from './lib/program.mjs';
import {
  assert,
  backToFloor,
  dialog,
  enterPin,
  escapeRegExp,
  expectText,
  floorHeading,
  lockHeading,
  login,
  money,
  navigationMisplaced,
  navItem,
  navigation,
  openApp,
  showMenuPane,
  showTicketPane,
  smallControls,
  startsWith,
  tableButton,
  tap,
  waitForOrderScreen,
  waitUntil,
} from './lib/staff_app.mjs';
import { measureTaps } from './lib/tap_timing.mjs';

// Seeded data the cases rely on (the demo floor and menu of a fresh database).
const SEEDED_TABLES = 16;
const LATTE = { name: 'Latte', kurus: 17000 };
const OAT_MILK = { name: 'Yulaf Sütü', kurus: 3000 };
const ESPRESSO = { name: 'Espresso', kurus: 11000 };
const OPENING_FLOAT = '500';
const CASH_HANDED_KEYS = '25000'; // 250,00 ₺ typed on the payment keypad, which fills from the right.
const TAP_SAMPLES = 20;
const CASH_ITEM = /Kasa (açık|kapalı)\s*$/;

const NOT_LOGGED_IN = 'önce PIN ile giriş yap';
const LOGIN_CLOSED = 'Ağda çok sayıda yanlış PIN denendi; yeni cihazlardan giriş bir süre kapalı';
// Wrong PINs from addresses that never logged in, after which the server closes their logins.
const LAN_PIN_BUDGET = 30;

/** One wrong login from a loopback address other than the browser's own. */
function wrongLoginFrom(port, localAddress) {
  const body = JSON.stringify({
    cmd: 'verify_pin',
    args: { pin_code: '0000' },
  });
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1',
      port,
      method: 'POST',
      path: '/api/command',
      localAddress,
      headers: {
        'content-type': 'application/json',
        'content-length': Buffer.byteLength(body),
      },
    });
    request.on('response', (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    request.on('error', reject);
    request.end(body);
  });
}

// What a job written to the spool folder answers: the seeded printers are all spool printers.
const SPOOL_NOTE = 'dosyaya yazıldı, gerçek yazıcı tanımlı değil';
const COUNTED_SHORT = 5000;
// The chunks that the administration and the reports come in, fetched only when first opened.
const LATER_CHUNKS = {
  Yönetim: /\/assets\/AdminScreen-[\w-]+\.js$/,
  Raporlar: /\/assets\/ReportsScreen-[\w-]+\.js$/,
};
const TENDERS = ['Nakit', 'Kredi kartı', 'Yemek kartı'];

/** The paths of the scripts the page has fetched since it opened. */
const scriptsFetched = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname)
      .filter((path) => path.endsWith('.js')),
  );

/** Waits for the notice toast with the text; fails when the error toast shows it instead. */
async function expectNoticeNotError(page, text) {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor();
  const asError = await page.getByRole('alert').filter({ hasText: text }).count();
  assert(asError === 0, `"${text}" also shows as an error`);
}

/**
 * What keeps the payment's tender buttons from being on screen as the payment opens, before any
 * scrolling: null when all three are inside the window.
 */
async function tendersOffScreen(page, viewport) {
  const screen = page.getByRole('region', { name: 'Hesap al', exact: true });
  await screen.waitFor();
  const scrolled = await screen.evaluate((element) => element.scrollTop);
  if (scrolled !== 0) return `the payment screen opened scrolled by ${scrolled} px`;
  for (const name of TENDERS) {
    const box = await screen.getByRole('button', { name, exact: true }).boundingBox();
    if (!box) return `no "${name}" button`;
    const bottom = box.y + box.height;
    if (box.y < 0 || bottom > viewport.height)
      return `"${name}" spans ${Math.round(box.y)}–${Math.round(bottom)} of ${viewport.height} px`;
  }
  return null;
}

/** Sends a harmless read with the page's cookies; answers its error text, or null on success. */
async function commandError(page) {
  const answer = await page.request.post('/api/command', {
    data: { cmd: 'get_cash_status', args: {} },
    timeout: 5_000,
    failOnStatusCode: false,
  });
  const body = await answer.json().catch(() => ({}));
  return answer.ok() ? null : String(body.error ?? answer.status());
}

export async function runStaffApp({ runner, browser, program, viewport }) {
  // Every main screen is photographed, and at the same moment its controls are measured.
  const tooSmall = new Map();
  const accessibility = new AccessibilityLog();
  const shoot = async (page, name) => {
    await runner.shoot(page, name);
    const small = await smallControls(page);
    if (small.length > 0) tooSmall.set(name, small);
    await accessibility.check(page, name);
  };
  const sessions = [];
  const open = async () => {
    const session = await openApp(browser, program.url, viewport);
    sessions.push(session);
    return session;
  };

  try {
    // A refused PIN keeps the lock, says why under the dots, and clears the digits.
    {
      const { page } = await open();
      await runner.run(
        'a wrong PIN is refused and the lock stays',
        async () => {
          await lockHeading(page).waitFor();
          await shoot(page, '01-pin-lock');
          await enterPin(page, '1234');
          await expectText(page, 'PIN hatalı');
          await shoot(page, '01b-pin-refused');
          await page.getByRole('img', { name: '0 hane girildi', exact: true }).waitFor();
          assert(
            await lockHeading(page).isVisible(),
            'the lock screen went away after a wrong PIN',
          );
          assert(
            (await navItem(page, 'Kilitle').count()) === 0,
            'a member shows as logged in after a wrong PIN',
          );
          assert((await commandError(page)) === NOT_LOGGED_IN, 'a wrong PIN opened a LAN session');
        },
        { page },
      );
    }

    const { page, pageErrors } = await open();
    const road = 'the main road: table, modifier, kitchen, cash, payment with change';
    const table = 'Masa 1';
    await runner.run(
      road,
      async () => {
        await login(page, ADMIN_PIN);
        await expectText(page, `0/${SEEDED_TABLES} masa dolu`);
        await shoot(page, '02-floor');
        const misplaced = await navigationMisplaced(page, viewport);
        assert(misplaced === null, misplaced);

        // Open the table and add a Latte with oat milk through the options drawer.
        await tap(tableButton(page, table));
        await waitForOrderScreen(page);
        await showTicketPane(page);
        await expectText(page, 'Menüden ürüne dokun, buraya eklenir.');
        await showMenuPane(page);
        await tap(
          page.getByRole('button', {
            name: `${LATTE.name} seçenekleri`,
            exact: true,
          }),
        );
        await tap(page.getByRole('button', { name: startsWith(OAT_MILK.name) }));
        const withOption = money(LATTE.kurus + OAT_MILK.kurus);
        await tap(
          page.getByRole('button', {
            name: `Ekle · ${withOption}`,
            exact: true,
          }),
        );
        await showTicketPane(page);
        await expectText(page, 'Gönderilmedi', { exact: true });
        // One line: the product with its option and the price of both.
        await page
          .getByRole('listitem')
          .filter({ hasText: LATTE.name })
          .filter({ hasText: OAT_MILK.name })
          .filter({ hasText: withOption })
          .waitFor();
        await shoot(page, '03-order');

        // Send it: the line moves to the sent group and the ticket reaches the kitchen board.
        await tap(page.getByRole('button', { name: 'Mutfağa gönder', exact: true }));
        await expectText(page, 'Mutfağa gitti', { exact: true });
        await tap(navItem(page, 'Mutfak'));
        await page.getByRole('heading', { name: 'Mutfak', exact: true }).waitFor();
        await expectText(page, '1 açık fiş');
        await expectText(page, new RegExp(`${escapeRegExp(table)}(?!\d)`));
        await expectText(page, LATTE.name, { exact: true });
        await expectText(page, OAT_MILK.name);
        await shoot(page, '04-kitchen');

        // Open the cash session with a float.
        await tap(navItem(page, 'Kasa kapalı'));
        const closedSheet = dialog(page, 'Kasa kapalı');
        await closedSheet.waitFor();
        await closedSheet.getByLabel('Açılış tutarı').fill(OPENING_FLOAT);
        await tap(closedSheet.getByRole('button', { name: 'Kasayı Aç', exact: true }));
        const openSheet = dialog(page, 'Kasa açık');
        await openSheet.waitFor();
        await openSheet
          .getByText(money(Number(OPENING_FLOAT) * 100), { exact: true })
          .first()
          .waitFor();
        await shoot(page, '05-cash');
        await tap(openSheet.getByRole('button', { name: 'Kapat', exact: true }));
        await openSheet.waitFor({ state: 'hidden' });
        await navItem(page, 'Kasa açık').waitFor();

        // Back on the floor the table is taken; pay it in cash with 250,00 ₺ handed over.
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        await expectText(page, `1/${SEEDED_TABLES} masa dolu`);
        await tap(tableButton(page, table));
        await waitForOrderScreen(page);
        await showTicketPane(page);
        await tap(page.getByRole('button', { name: 'Hesap al', exact: true }));
        const payment = page.getByRole('button', {
          name: 'Adisyona dön',
          exact: true,
        });
        await payment.waitFor();
        const offScreen = await tendersOffScreen(page, viewport);
        assert(offScreen === null, offScreen);
        for (const key of CASH_HANDED_KEYS)
          await tap(page.getByRole('button', { name: key, exact: true }));
        const handed = Number(CASH_HANDED_KEYS);
        const change = money(handed - (LATTE.kurus + OAT_MILK.kurus));
        await expectText(page, 'Alınan nakit', { exact: true });
        await expectText(page, money(handed), { exact: true });
        await expectText(page, `Para üstü ${change}`);
        await shoot(page, '06-payment');
        await tap(page.getByRole('button', { name: 'Nakit', exact: true }));

        // The order closes: the floor shows the change to give, and the table is empty again.
        await floorHeading(page).waitFor();
        await page
          .getByRole('status')
          .filter({ hasText: `Para üstü ${change}` })
          .waitFor();
        await expectText(page, `0/${SEEDED_TABLES} masa dolu`);
        await waitUntil(
          async () => /Boş/.test((await tableButton(page, table).first().textContent()) ?? ''),
          {
            message: `${table} to show "Boş"`,
          },
        );
        await shoot(page, '07-floor-paid');

        // The drawer now expects the float and the sale, not the cash handed over.
        await tap(navItem(page, 'Kasa açık'));
        const sheet = dialog(page, 'Kasa açık');
        const expected = money(Number(OPENING_FLOAT) * 100 + LATTE.kurus + OAT_MILK.kurus);
        await sheet
          .locator('div')
          .filter({ hasText: /^Beklenen nakit/ })
          .filter({ hasText: expected })
          .first()
          .waitFor();
        await tap(sheet.getByRole('button', { name: 'Kapat', exact: true }));
        await sheet.waitFor({ state: 'hidden' });
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, timeoutMs: 120_000 },
    );

    const roadScripts =
      'the floor-to-kitchen road loads without the administration and the reports';
    await runner.run(
      roadScripts,
      async () => {
        const fetched = await scriptsFetched(page);
        runner.figure(`${viewport.name}: scripts of the road`, fetched.join(', '));
        assert(
          fetched.some((path) => /\/assets\/index-/.test(path)),
          `no entry script in ${fetched}`,
        );
        for (const [item, chunk] of Object.entries(LATER_CHUNKS)) {
          assert(!fetched.some((path) => chunk.test(path)), `the road fetched the code of ${item}`);
        }
        // Each comes in when its screen is first opened, and the screen works.
        for (const [item, chunk] of Object.entries(LATER_CHUNKS)) {
          await tap(navItem(page, item));
          const shown =
            item === 'Yönetim'
              ? page.getByRole('navigation', { name: 'Yönetim sekmeleri' })
              : page.getByRole('heading', { name: 'Raporlar', exact: true });
          await shown.waitFor();
          const now = await scriptsFetched(page);
          assert(now.filter((path) => chunk.test(path)).length === 1, `${item} came in ${now}`);
        }
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
      },
      { page, needs: [road] },
    );

    // A course sent alone reaches the kitchen named once on its card; printing the receipt and
    // the ticket to the spool folder is a notice, not an error.
    await runner.run(
      'a course on the kitchen card, and prints to the spool as notices',
      async () => {
        const courseTable = 'Masa 3';
        // The change notice of the paid order stays until it is tapped; on a phone it covers the
        // order screen's header.
        const change = page.getByRole('status').filter({ hasText: 'Para üstü' });
        if ((await change.count()) > 0) await tap(change.first());
        await change.waitFor({ state: 'hidden' });
        await tap(tableButton(page, courseTable));
        await waitForOrderScreen(page);
        await showMenuPane(page);
        const card = page.getByRole('region', { name: 'Menü', exact: true }).getByRole('button', {
          name: new RegExp(
            `${startsWith(ESPRESSO.name).source}.*${escapeRegExp(money(ESPRESSO.kurus))}`,
            'u',
          ),
        });
        await tap(card.first());
        await showTicketPane(page);
        const ticket = page
          .getByRole('region', { name: 'Adisyon', exact: true })
          .filter({ visible: true });
        // With a line still to send the payment says so, and its tenders stay on screen.
        await tap(ticket.getByRole('button', { name: 'Hesap al', exact: true }));
        await expectText(page, 'Gönderilmemiş ürünler hesap kapanınca mutfağa gider.');
        const offScreen = await tendersOffScreen(page, viewport);
        await shoot(page, '10a-payment-pending');
        assert(offScreen === null, offScreen);
        await tap(page.getByRole('button', { name: 'Adisyona dön', exact: true }));
        await showTicketPane(page);
        await tap(ticket.getByRole('button', { name: startsWith(ESPRESSO.name) }).first());
        const courses = ticket.getByRole('group', {
          name: 'Servis sırası',
          exact: true,
        });
        const main = courses.getByRole('button', {
          name: 'Ana yemek',
          exact: true,
        });
        await tap(main);
        await waitUntil(async () => (await main.getAttribute('aria-pressed')) === 'true', {
          message: 'the course to be set',
        });
        await tap(ticket.getByRole('button', { name: 'Mutfağa gönder', exact: true }));
        await ticket.getByText('Mutfağa gitti', { exact: true }).waitFor();
        await tap(ticket.getByRole('button', { name: 'Yazdır', exact: true }));
        await expectNoticeNotError(page, SPOOL_NOTE);
        await shoot(page, '10-receipt-spooled');
        await tap(page.getByRole('status').filter({ hasText: SPOOL_NOTE }).first());

        await tap(navItem(page, 'Mutfak'));
        const kitchenCard = page.getByRole('article').filter({ hasText: courseTable });
        await kitchenCard.getByText(ESPRESSO.name, { exact: true }).waitFor();
        const head = (await kitchenCard.locator('header').innerText()).replace(/\s+/g, ' ');
        const named = head.split('Ana yemek').length - 1;
        assert(named === 1, `the card's head names the course ${named} times: "${head}"`);
        await shoot(page, '11-kitchen-course');
        await tap(kitchenCard.getByRole('button', { name: 'Fişi yazdır', exact: true }));
        await expectNoticeNotError(page, SPOOL_NOTE);
        await tap(page.getByRole('status').filter({ hasText: SPOOL_NOTE }).first());
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
      },
      { page, needs: [road], timeoutMs: 60_000 },
    );

    await runner.run(
      'every control on the main screens is at least 48 px',
      () => {
        const small = [...tooSmall].map(
          ([screen, controls]) => `${screen}: ${controls.join(', ')}`,
        );
        assert(small.length === 0, `controls under 48 px:\n${small.join('\n')}`);
      },
      { needs: [road] },
    );

    // Tap to screen: the same product twenty times on another table, each tap timed from its
    // pointer event to the frame after the line shows the new total.
    await runner.run(
      'tap to screen on the order screen',
      async () => {
        await floorHeading(page).waitFor();
        await tap(tableButton(page, 'Masa 2'));
        await waitForOrderScreen(page);
        // The product card in the menu pane: its name and price (the options button beside it has
        // neither, and the order line of the same product sits in the ticket pane).
        const card = page.getByRole('region', { name: 'Menü', exact: true }).getByRole('button', {
          name: new RegExp(
            `${startsWith(ESPRESSO.name).source}.*${escapeRegExp(money(ESPRESSO.kurus))}`,
            'u',
          ),
        });
        // The first tap creates the line; it is not counted, so every counted tap changes a line.
        const samples = await measureTaps({
          page,
          card: card.first(),
          tap,
          product: ESPRESSO.name,
          unitKurus: ESPRESSO.kurus,
          startCount: 0,
          times: TAP_SAMPLES + 1,
          money,
        });
        const counted = samples.slice(1);
        runner.figure(
          `${viewport.name}: tap to screen (${counted.length} taps)`,
          `median ${ms(median(counted))}, p95 ${ms(percentile(counted, 95))}, max ${ms(Math.max(...counted))}`,
        );
      },
      { page, needs: [road], timeoutMs: 120_000 },
    );

    await runner.run(
      'main-thread cost of the order and floor polls',
      async () => {
        // Nothing focused, no overlay: the order screen polls get_order and get_menu every 2 s.
        await page.evaluate(() => document.activeElement?.blur?.());
        const order = await idleMainThreadCost(page);
        runner.figure(`${viewport.name}: order screen idle`, describeCost(order));
        assert(
          order.commandsPer2s > 0,
          'the order screen sent no command while idle: its poll is not running',
        );

        await backToFloor(page);
        await page.evaluate(() => document.activeElement?.blur?.());
        const floor = await idleMainThreadCost(page);
        runner.figure(`${viewport.name}: floor idle`, describeCost(floor));
        assert(
          floor.commandsPer2s > 0,
          'the floor sent no command while idle: its poll is not running',
        );
      },
      { page, needs: ['tap to screen on the order screen'], timeoutMs: 60_000 },
    );

    // Closing the drawer 50,00 ₺ short says so; once a new session opens, that line has gone.
    await runner.run(
      "the cash sheet forgets the closed session's difference when a new one opens",
      async () => {
        await floorHeading(page).waitFor();
        const answer = await page.request.post('/api/command', {
          data: { cmd: 'get_cash_status', args: {} },
        });
        const expected = (await answer.json()).expected_cash_kurus;
        await tap(navItem(page, 'Kasa açık'));
        const sheet = dialog(page, 'Kasa açık');
        await sheet.getByLabel('Sayılan nakit').fill(String((expected - COUNTED_SHORT) / 100));
        await tap(sheet.getByRole('button', { name: 'Kasayı Kapat', exact: true }));
        const closed = dialog(page, 'Kasa kapalı');
        const difference = `Kasa kapandı, fark ${money(-COUNTED_SHORT)}`;
        await closed.getByText(difference, { exact: true }).waitFor();
        await shoot(page, '12-cash-closed');
        await closed.getByLabel('Açılış tutarı').fill(OPENING_FLOAT);
        await tap(closed.getByRole('button', { name: 'Kasayı Aç', exact: true }));
        const reopened = dialog(page, 'Kasa açık');
        await reopened.getByText('Açılış', { exact: true }).waitFor();
        assert(
          (await reopened.getByText(difference, { exact: true }).count()) === 0,
          "the new session still shows the closed one's difference",
        );
        await tap(reopened.getByRole('button', { name: 'Kapat', exact: true }));
        await reopened.waitFor({ state: 'hidden' });
      },
      { page, needs: [road], timeoutMs: 60_000 },
    );

    // A waiter works the floor and the kitchen but sees no reports or administration and cannot
    // open the cash session; "Kilitle" brings the lock back.
    {
      const { page: waiter } = await open();
      await runner.run(
        "a waiter's navigation",
        async () => {
          await login(waiter, WAITER_PIN);
          const nav = navigation(waiter);
          await nav.waitFor();
          for (const item of ['Salon', 'Mutfak', 'Kilitle']) await navItem(waiter, item).waitFor();
          await nav.getByRole('button', { name: CASH_ITEM }).waitFor();
          for (const hidden of ['Raporlar', 'Yönetim']) {
            assert((await navItem(waiter, hidden).count()) === 0, `a waiter sees "${hidden}"`);
          }
          await shoot(waiter, '08-waiter-floor');

          await tap(navItem(waiter, 'Mutfak'));
          await waiter.getByRole('heading', { name: 'Mutfak', exact: true }).waitFor();

          await tap(nav.getByRole('button', { name: CASH_ITEM }));
          await expectText(waiter, 'Kasayı kasiyer veya yönetici açar.');
          for (const field of ['Açılış tutarı', 'Sayılan nakit']) {
            assert(
              (await waiter.getByLabel(field).count()) === 0,
              `a waiter sees the "${field}" field`,
            );
          }
          await shoot(waiter, '09-waiter-cash');
          await waiter.keyboard.press('Escape');

          assert(
            (await commandError(waiter)) === null,
            'the logged-in session was refused a command',
          );
          await tap(navItem(waiter, 'Kilitle'));
          await lockHeading(waiter).waitFor();
          // Locking also ends the LAN session, so the cookie left in the browser opens nothing.
          await waitUntil(async () => (await commandError(waiter)) === NOT_LOGGED_IN, {
            message: 'the session to end after "Kilitle"',
          });
        },
        { page: waiter },
      );
    }

    // Guessing from many other addresses closes logins from new devices; this device logged in
    // before, so it logs in still, and the staff screens say what happened beside the default-PIN
    // banner.
    {
      const { page: during } = await open();
      await runner.run(
        'a flood of wrong PINs from other addresses shows its banner',
        async () => {
          // The refused PIN of the first case, typed before this device had logged in, already
          // counts: the budget is spent by the 29th wrong PIN from the other addresses.
          const port = new URL(program.url).port;
          const statuses = [];
          for (let i = 1; i <= LAN_PIN_BUDGET; i++) {
            statuses.push(await wrongLoginFrom(port, `127.91.0.${i}`));
          }
          assert(
            statuses.join() === [...Array(LAN_PIN_BUDGET - 1).fill(400), 429].join(),
            `wrong PINs from new addresses answered ${statuses.join()}`,
          );
          await login(during, ADMIN_PIN);
          await expectText(during, LOGIN_CLOSED, { exact: true });
          // The banner folds to one line on a phone as the default-PIN banner does, so it is
          // found by its class, whatever element the text sits in.
          const banner = during.locator('.login-closed-banner');
          const order = await banner.evaluate((element) => ({
            classes: [...element.classList],
            text: element.textContent,
            before: element.previousElementSibling
              ? [...element.previousElementSibling.classList]
              : null,
            parent: element.parentElement?.className ?? null,
          }));
          assert(order.text === LOGIN_CLOSED, `banner text ${order.text}`);
          assert(order.classes.includes('folding-banner'), `banner classes ${order.classes}`);
          assert(order.parent === 'app-content', `the banner sits in ${order.parent}`);
          assert(
            order.before === null || order.before.includes('default-pin-banner'),
            `the banner follows ${order.before}`,
          );
          await shoot(during, '10-login-closed');
          assert(
            /LAN PIN koruması: .*giriş 300 saniye kapalı/.test(program.log()),
            'the program did not log the closing',
          );
        },
        { page: during },
      );
    }

    await runner.run(
      'no serious or critical accessibility finding on the main screens',
      () => accessibility.assertClean(),
      { needs: [road] },
    );
  } finally {
    for (const session of sessions) await session.context.close().catch(() => {});
  }
}

export const viewports = {
  desktop: { name: 'desktop', width: 1280, height: 800, touch: false },
  tablet: { name: 'tablet', width: 768, height: 1024, touch: true },
  // Below 768 px the navigation moves to a bottom bar and the order screen shows one pane at a time.
  phone: { name: 'phone', width: 390, height: 844, touch: true },
};

export const outputFolder = (root, viewport) => join(root, viewport.name);
