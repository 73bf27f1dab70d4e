// The pages that guests and counter devices open without a PIN, in a browser against the real
// program: a table's QR page orders a Latte with a required choice and the request reaches the
// staff's guest-request list; the kiosk's order gets its call number and the page resets 20 s
// later on the test's clock; the customer display shows the open order; the ready board shows a
// ready number with one chime. None of them may speak to the staff transport. Then the browser
// preview: served by a plain static server it logs in with the seeded PIN under its banner;
// served by the program that stops during the first load it never starts. Each viewport runs it
// on its own fresh program (and a second, short-lived one for the stop).

import { PUBLIC_FEATURES_ON } from '../badinput/public_bodies.mjs';
import { ADMIN_PIN } from './lib/program.mjs';
import { serveStatic } from './lib/static_server.mjs';
import {
  assert,
  enterPin,
  expectText,
  lockHeading,
  login,
  money,
  navItem,
  openApp,
  openStrip,
  startsWith,
  tap,
  waitUntil,
} from './lib/staff_app.mjs';

const BUSINESS = 'Kahve Durağı';
const SYRUP_GROUP = 'Şurup';
const SYRUP = { name: 'Vanilya', kurus: 500 };
const PREVIEW_BANNER = 'Tarayıcı önizlemesi: kayıtlar saklanmaz';
const UNREACHABLE = 'Programa ulaşılamıyor, yeniden deneniyor';
const KIOSK_RESET_MS = 20_000;
const READY_HZ = 660;

/** Sends one command with the page's session cookie; answers its result or throws its text. */
async function command(page, cmd, args) {
  const answer = await page.request.post('/api/command', {
    data: { cmd, args },
    timeout: 10_000,
    failOnStatusCode: false,
  });
  const body = await answer.json().catch(() => ({}));
  if (!answer.ok()) throw new Error(`${cmd}: ${String(body?.error ?? answer.status())}`);
  return body;
}

const moduleAction = (page, action, payload = {}) =>
  command(page, 'module', { action, payload, staff_id: null, manager_pin: null });

/** A browser context of a guest or a device: no session, its own storage, the viewport's size. */
async function guestContext(browser, baseURL, viewport, { locale = 'tr-TR' } = {}) {
  const context = await browser.newContext({
    viewport: { width: viewport.width, height: viewport.height },
    hasTouch: viewport.touch,
    locale,
    timezoneId: 'Europe/Istanbul',
    colorScheme: 'light',
    baseURL,
  });
  context.setDefaultTimeout(10_000);
  // Every chime tone that starts is counted by its frequency, whether or not the browser lets the
  // page sound: the board's chime starts with 660 Hz.
  await context.addInitScript(() => {
    window.__tones = [];
    const Base = window.AudioContext;
    if (!Base) return;
    window.AudioContext = class extends Base {
      createOscillator() {
        const oscillator = super.createOscillator();
        const start = oscillator.start.bind(oscillator);
        oscillator.start = (...when) => {
          window.__tones.push(oscillator.frequency.value);
          return start(...when);
        };
        return oscillator;
      }
    };
  });
  const page = await context.newPage();
  const pageErrors = [];
  const staffCalls = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path === '/api/command' || path === '/api/health') staffCalls.push(path);
  });
  return { context, page, pageErrors, staffCalls };
}

function noStaffTransport(label, staffCalls, pageErrors) {
  assert(staffCalls.length === 0, `${label} asked the staff transport: ${staffCalls.join(', ')}`);
  assert(pageErrors.length === 0, `${label} threw: ${pageErrors.join(' | ')}`);
}

const tones = (page) => page.evaluate(() => window.__tones.filter((hz) => hz === 660).length);

/**
 * `start` starts a second program of the build under test (given a label for its log);
 * `staticDist` is the web build that the plain static server serves.
 */
export async function runPublicPages({ runner, browser, program, viewport, start, staticDist }) {
  const name = (text) => `${viewport.name}: ${text}`;
  const setUp = name('the guest pages switched on through the staff session');
  const made = {};
  const staff = await openApp(browser, program.url, viewport);
  const closers = [() => staff.context.close()];
  try {
    await runner.run(
      setUp,
      async () => {
        const page = staff.page;
        await login(page, ADMIN_PIN);
        const settings = await moduleAction(page, 'settings');
        const saved = await moduleAction(page, 'save_settings', {
          ...settings,
          business_name: BUSINESS,
          ...PUBLIC_FEATURES_ON,
        });
        for (const key of ['kiosk_key', 'display_key', 'queue_key'])
          assert(/^[0-9a-f]{32}$/.test(saved[key] ?? ''), `save_settings made no ${key}`);
        made.keys = saved;

        const menu = await command(page, 'get_menu', {});
        const products = menu.flatMap((c) => c.products);
        made.latte = products.find((p) => p.name === 'Latte');
        made.water = products.find((p) => p.name === 'Su');
        assert(made.latte && made.water, 'the demo menu has no Latte or Su');
        // A required group needs a choice on sale first: made optional, given its modifier, then
        // made required.
        const groupArgs = {
          id: null,
          name: SYRUP_GROUP,
          is_multiple_choice: false,
          is_required: false,
          category_ids: [made.latte.category_id],
          staff_id: null,
        };
        const group = await command(page, 'upsert_modifier_group', groupArgs);
        made.syrup = await command(page, 'upsert_modifier', {
          id: null,
          group_id: group.id,
          name: SYRUP.name,
          price_delta_kurus: SYRUP.kurus,
          is_active: true,
          staff_id: null,
        });
        await command(page, 'upsert_modifier_group', {
          ...groupArgs,
          id: group.id,
          is_required: true,
        });
        const tokens = await moduleAction(page, 'qr_tables');
        assert(
          Array.isArray(tokens) && tokens.length > 0,
          `qr_tables answered ${JSON.stringify(tokens)}`,
        );
        made.table = tokens[0];
      },
      { page: staff.page, timeoutMs: 60_000 },
    );

    await runner.run(
      name("a phone orders a Latte with a required choice from the table's QR page"),
      async () => {
        const guest = await guestContext(browser, program.url, viewport);
        closers.push(() => guest.context.close());
        const { page } = guest;
        await page.goto(`/qr/${made.table.token}`);
        await page.getByRole('heading', { name: BUSINESS, exact: true }).waitFor();
        await expectText(page, made.table.name, { exact: true });
        await tap(page.getByRole('button', { name: startsWith('Latte') }).first());
        const add = page.getByRole('button', { name: `${SYRUP_GROUP} seç`, exact: true });
        await add.waitFor();
        assert(await add.isDisabled(), `"${SYRUP_GROUP} seç" is enabled before a choice`);
        await tap(page.getByRole('button', { name: `${SYRUP.name} +5 ₺`, exact: true }));
        const unit = made.latte.price_kurus + SYRUP.kurus;
        await tap(page.getByRole('button', { name: `Sepete ekle · ${money(unit)}`, exact: true }));
        await tap(page.getByRole('button', { name: startsWith('Sepet · 1 ürün') }));
        await page.getByRole('textbox', { name: 'Not: az şekerli, buzsuz' }).fill('sıcak olsun');
        await runner.shoot(page, '30-qr-basket');
        await tap(
          page.getByRole('button', { name: `Siparişi gönder · ${money(unit)}`, exact: true }),
        );
        await expectText(page, 'Siparişin iletildi. Personel onaylayınca hazırlanır.', {
          exact: true,
        });
        assert(
          !(await page.getByRole('button', { name: startsWith('Sepet ·') }).isVisible()),
          'the basket bar stays after the order was sent',
        );

        await tap(page.getByRole('button', { name: 'Garson çağır', exact: true }));
        await expectText(page, 'Garson çağrıldı', { exact: true });
        await tap(page.getByRole('button', { name: 'Hesap iste', exact: true }));
        await expectText(page, 'Hesap istendi', { exact: true });
        // The rating: four stars and a comment, read back from the staff's feedback list.
        await tap(page.getByRole('button', { name: 'Bizi değerlendir', exact: true }));
        const send = page.getByRole('button', { name: 'Gönder', exact: true });
        assert(await send.isDisabled(), 'the rating can be sent without a star');
        await tap(page.getByRole('radio', { name: '4', exact: true }));
        await page.getByRole('textbox', { name: 'Görüşün (isteğe bağlı)' }).fill('Çok güzeldi');
        await tap(send);
        await expectText(page, 'Teşekkürler!', { exact: true });
        const today = new Date().toLocaleDateString('sv-SE', { timeZone: 'Europe/Istanbul' });
        const ratings = await moduleAction(staff.page, 'feedback', { start: today, end: today });
        assert(
          ratings.count === 1 &&
            ratings.rows[0].rating === 4 &&
            ratings.rows[0].comment === 'Çok güzeldi' &&
            ratings.rows[0].table_name === made.table.name,
          `the feedback list is ${JSON.stringify(ratings)}`,
        );

        // Three requests are open now; a fourth is refused with the core's text.
        await tap(page.getByRole('button', { name: 'Garson çağır', exact: true }));
        await expectText(page, 'önceki isteklerin henüz onaylanmadı, lütfen bekle', {
          exact: true,
        });
        await runner.shoot(page, '31-qr-refused');

        const requests = await moduleAction(staff.page, 'qr_requests');
        const order = requests.find((r) => r.kind === 'ORDER');
        assert(order, `no ORDER among the guest requests: ${JSON.stringify(requests)}`);
        assert(
          order.table_id === made.table.table_id,
          `the order came from table ${order.table_id}`,
        );
        assert(order.note === 'sıcak olsun', `the request's note is ${JSON.stringify(order.note)}`);
        const item = order.items[0];
        assert(
          order.items.length === 1 &&
            item.product_id === made.latte.id &&
            item.name === 'Latte' &&
            item.quantity === 1 &&
            JSON.stringify(item.modifier_ids) === JSON.stringify([made.syrup.id]),
          `the stored items are ${JSON.stringify(order.items)}`,
        );
        noStaffTransport('the QR page', guest.staffCalls, guest.pageErrors);

        // And on the staff's screen: a new login reads the switched-on QR menu, and the strip of
        // table requests shows the order with its line, the chosen option, the price and the
        // guest's note.
        await tap(navItem(staff.page, 'Kilitle'));
        await login(staff.page, ADMIN_PIN);
        const strip = await openStrip(staff.page, 'Masa istekleri');
        const latteLine = made.latte.price_kurus + SYRUP.kurus;
        await strip
          .getByText(`1× Latte (${SYRUP.name}) · ${money(latteLine)}`, { exact: true })
          .waitFor();
        await strip.getByText(`Toplam ${money(latteLine)}`, { exact: true }).waitFor();
        await strip.getByText('sıcak olsun', { exact: true }).waitFor();
        await runner.shoot(staff.page, '33-qr-strip');

        // A phone set to Arabic opens the same page right to left, in Arabic.
        const arabic = await guestContext(browser, program.url, viewport, { locale: 'ar-EG' });
        closers.push(() => arabic.context.close());
        await arabic.page.goto(`/qr/${made.table.token}`);
        await arabic.page.getByRole('button', { name: 'نداء النادل', exact: true }).waitFor();
        const dir = await arabic.page.evaluate(() => document.documentElement.dir);
        assert(dir === 'rtl', `the Arabic page reads ${dir}`);
        await runner.shoot(arabic.page, '32-qr-arabic');
        noStaffTransport('the Arabic QR page', arabic.staffCalls, arabic.pageErrors);
      },
      { needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      name(
        'the kiosk empties a basket left for 90 s; its order gets a call number; it resets 20 s later',
      ),
      async () => {
        const guest = await guestContext(browser, program.url, viewport);
        closers.push(() => guest.context.close());
        const { page } = guest;
        await page.clock.install();
        await page.goto(`/kiosk/${made.keys.kiosk_key}`);
        await expectText(page, 'Siparişini ver', { exact: true });
        const addWater = async () => {
          await tap(page.getByRole('button', { name: startsWith('Su') }).first());
          await tap(
            page.getByRole('button', {
              name: `Sepete ekle · ${money(made.water.price_kurus)}`,
              exact: true,
            }),
          );
        };
        const send = page
          .getByRole('button', { name: startsWith('Siparişi gönder') })
          .filter({ visible: true });
        const canSend = async () => (await send.count()) > 0 && (await send.first().isEnabled());

        // A guest who walks away from a filled basket: 90 s after the last touch it is empty.
        await addWater();
        await send.waitFor();
        await page.clock.runFor(89_000);
        assert(await canSend(), 'the basket emptied itself before 90 s');
        await page.clock.runFor(1_000);
        await waitUntil(async () => !(await canSend()), { message: 'the basket emptied at 90 s' });

        await addWater();
        await send.waitFor();
        await runner.shoot(page, '40-kiosk-basket');
        await tap(send);
        await expectText(page, 'Sıra numaran', { exact: true });
        await expectText(page, `Ödemeyi kasada yap · ${money(made.water.price_kurus)}`);
        const shown = Number((await page.getByText(/^\d+$/).first().textContent()).trim());
        const takeaways = await command(staff.page, 'get_open_takeaway_orders', {});
        assert(
          takeaways.some((o) => o.order.customer_label === `Kiosk #${shown}`),
          `no open takeaway "Kiosk #${shown}": ${takeaways.map((o) => o.order.customer_label)}`,
        );
        await runner.shoot(page, '41-kiosk-number');
        await page.clock.runFor(KIOSK_RESET_MS - 1_000);
        assert(
          await page.getByText('Sıra numaran').isVisible(),
          'the call number left before 20 s',
        );
        await page.clock.runFor(1_000);
        await expectText(page, 'Siparişini ver', { exact: true });
        assert(
          !(await page.getByText('Sıra numaran').isVisible()),
          'the call number still shows 20 s after it appeared',
        );
        noStaffTransport('the kiosk', guest.staffCalls, guest.pageErrors);
      },
      { needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      name("the customer display shows the open order's lines and what is left"),
      async () => {
        const page = staff.page;
        const tables = (await command(page, 'get_zones_with_tables', {}))[0].tables;
        const table = tables[tables.length - 1];
        const opened = await command(page, 'open_or_get_order', {
          table_id: table.id,
          staff_id: null,
        });
        const id = opened.order.id;
        await command(page, 'add_order_item', {
          order_id: id,
          product_id: made.water.id,
          quantity: 2,
          note: null,
          modifier_ids: null,
        });
        await command(page, 'add_order_item', {
          order_id: id,
          product_id: made.latte.id,
          quantity: 1,
          note: null,
          modifier_ids: [made.syrup.id],
        });
        const cash = await command(page, 'get_cash_status', {});
        if (cash.session === null)
          await command(page, 'open_cash_session', { opening_float_kurus: 0, staff_id: null });
        await command(page, 'add_payment', {
          order_id: id,
          amount_kurus: 1000,
          method: 'CARD',
          paid_item_ids: null,
          staff_id: null,
        });
        await moduleAction(page, 'set_display', { order_id: id });
        const total = 2 * made.water.price_kurus + made.latte.price_kurus + SYRUP.kurus;

        const display = await guestContext(browser, program.url, viewport);
        closers.push(() => display.context.close());
        await display.page.goto(`/ekran/${made.keys.display_key}`);
        await expectText(display.page, 'Toplam', { exact: true });
        await expectText(display.page, 'Latte', { exact: true });
        await expectText(display.page, 'Su', { exact: true });
        await expectText(display.page, 'Ödenen', { exact: true });
        await expectText(display.page, `−${money(1000)}`, { exact: true });
        await expectText(display.page, money(total - 1000), { exact: true });
        await runner.shoot(display.page, '50-display-order');
        await moduleAction(page, 'set_display', { order_id: null });
        await expectText(display.page, 'Siparişiniz burada görünecek', { exact: true });
        noStaffTransport('the customer display', display.staffCalls, display.pageErrors);
      },
      { needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      name('the ready board shows a ready number with one chime'),
      async () => {
        const page = staff.page;
        const board = await guestContext(browser, program.url, viewport);
        closers.push(() => board.context.close());
        await board.page.goto(`/hazir/${made.keys.queue_key}`);
        await board.page.getByRole('heading', { name: BUSINESS, exact: true }).waitFor();
        // Until the browser lets the page sound, one tap allows it.
        const soundOn = board.page.getByRole('button', { name: 'Sesi aç', exact: true });
        if (await soundOn.isVisible()) {
          await tap(soundOn);
          await soundOn.waitFor({ state: 'hidden' });
        }
        const takeaway = await command(page, 'create_takeaway_order', {
          customer_label: null,
          staff_id: null,
        });
        const id = takeaway.order.id;
        await command(page, 'add_order_item', {
          order_id: id,
          product_id: made.water.id,
          quantity: 1,
          note: null,
          modifier_ids: null,
        });
        await command(page, 'send_to_kitchen', { order_id: id });
        const column = (title) =>
          board.page
            .locator('section')
            .filter({ has: board.page.getByRole('heading', { name: title, exact: true }) });
        const before = await tones(board.page);
        const tickets = await command(page, 'get_open_kitchen_tickets', { printer_target: null });
        const ours = tickets.filter((t) => t.order_id === id);
        assert(ours.length > 0, 'the takeaway order made no kitchen ticket');
        // Wait for the number in "Hazırlanıyor" first, so that the ready poll is a later one.
        await waitUntil(async () => (await column('Hazırlanıyor').getByText(/^\d+$/).count()) > 0, {
          message: 'a number in "Hazırlanıyor"',
        });
        for (const ticket of ours)
          await command(page, 'mark_ticket_done', { ticket_id: ticket.id });
        const ready = (await moduleAction(page, 'ready_list')).find((r) => r.order_id === id);
        assert(
          ready && Number.isInteger(ready.call_no),
          'the ready list has no call number for the order',
        );
        await column('Hazır').getByText(String(ready.call_no), { exact: true }).waitFor();
        // One more poll after it showed: still one chime.
        await board.page.waitForResponse((r) => r.url().includes('/api/sira/'));
        await board.page.waitForResponse((r) => r.url().includes('/api/sira/'));
        const chimes = (await tones(board.page)) - before;
        assert(chimes === 1, `the board chimed ${chimes} times for one ready number`);
        await runner.shoot(board.page, '60-board-ready');
        noStaffTransport('the ready board', board.staffCalls, board.pageErrors);
      },
      { needs: [setUp], timeoutMs: 60_000 },
    );
  } finally {
    for (const close of closers.reverse()) await close().catch(() => {});
  }

  await runPreviewCases({ runner, browser, viewport, start, staticDist, name });
}

/** The preview's two sides: where it must start and where it must not. */
async function runPreviewCases({ runner, browser, viewport, start, staticDist, name }) {
  await runner.run(
    name('the preview from a plain static server logs in with 6071 under its banner'),
    async () => {
      const server = await serveStatic(staticDist, 'stop the static server');
      const { context, page, pageErrors } = await openApp(browser, server.url, viewport);
      try {
        const banner = page.getByText(PREVIEW_BANNER, { exact: true });
        await banner.waitFor();
        await login(page, ADMIN_PIN);
        assert(await banner.isVisible(), 'the preview banner went away after the login');
        await expectText(page, "Kurulumla gelen PIN'ler hâlâ geçerli.", {});
        await runner.shoot(page, '70-preview-floor');
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      } finally {
        await context.close();
        await server.stop();
      }
    },
    { timeoutMs: 60_000 },
  );

  await runner.run(
    name('a program that stops during the first load never starts the preview'),
    async () => {
      const second = await start('stopped');
      const contexts = [];
      let stopped = false;
      try {
        // The counter devices are up before the program goes.
        const display = await browser.newContext({
          viewport: { width: viewport.width, height: viewport.height },
        });
        const board = await browser.newContext({
          viewport: { width: viewport.width, height: viewport.height },
        });
        contexts.push(display, board);
        const displayPage = await display.newPage();
        const boardPage = await board.newPage();
        await displayPage.goto(`${second.url}/ekran/anahtar`);
        await boardPage.goto(`${second.url}/hazir/anahtar`);
        await boardPage.getByRole('heading', { name: 'Siparişler', exact: true }).waitFor();

        const context = await browser.newContext({
          viewport: { width: viewport.width, height: viewport.height },
          hasTouch: viewport.touch,
          locale: 'tr-TR',
        });
        contexts.push(context);
        const page = await context.newPage();
        await page.route('**/api/health', async (route) => {
          if (!stopped) {
            stopped = true;
            await second.stop();
          }
          await route.continue().catch(() => route.abort('connectionrefused'));
        });
        await page.goto(second.url);
        const notice = page.getByText(UNREACHABLE, { exact: true }).first();
        await notice.waitFor();
        await enterPin(page, ADMIN_PIN);
        await lockHeading(page).waitFor();
        // The page keeps asking; the preview never takes over.
        await page.waitForRequest((r) => r.url().endsWith('/api/health'));
        await page.waitForRequest((r) => r.url().endsWith('/api/health'));
        assert(!(await page.getByText(PREVIEW_BANNER).isVisible()), 'the preview banner shows');
        assert(await lockHeading(page).isVisible(), 'the lock went away without the program');
        await runner.shoot(page, '80-program-gone');

        await expectText(displayPage, 'Kasa bağlantısı bekleniyor', { exact: true });
        await expectText(boardPage, 'Bağlantı bekleniyor', { exact: true });
        await runner.shoot(displayPage, '81-display-waiting');
        await runner.shoot(boardPage, '82-board-waiting');
      } finally {
        for (const context of contexts) await context.close().catch(() => {});
        if (!stopped) await second.stop();
      }
    },
    { timeoutMs: 90_000 },
  );
}
