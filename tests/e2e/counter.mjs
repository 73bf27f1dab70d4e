// The counter's other screens in a browser against the real program: a delivery for a new
// customer found past the lookup, moved through its states to the door and paid; a second one
// for a customer chosen from the suggestions, cancelled while empty; a booking on a table that
// shows as the floor's badge and is seated; a waitlist entry given up; a discount and a customer
// with points on the seated table's order; the shift panel of the cash sheet; the kitchen board
// that stays open after two quiet minutes; the strips of the guests' requests from the QR table
// menu, of the incoming calls and of the ready orders. The page's clock is
// installed by the test, so that the quiet minutes pass at once. Each viewport runs it on its own
// fresh program.

import { AccessibilityLog } from './lib/axe.mjs';
import { command, moduleAction } from './lib/endpoint.mjs';
import { ADMIN_PIN } from './lib/program.mjs';
import {
  assert,
  backToFloor,
  dialog,
  escapeRegExp,
  expectText,
  floorHeading,
  lockHeading,
  login,
  money,
  navItem,
  navigation,
  openApp,
  openStrip,
  showTicketPane,
  startsWith,
  tableButton,
  tap,
  waitForOrderScreen,
  waitUntil,
} from './lib/staff_app.mjs';

const OPENING_FLOAT_KURUS = 10_000;
const POINTS_PERCENT = 50;
const KNOWN = { name: 'Defne Yıldız', phone: '0532 111 22 33', digits: '5321112233' };
const NEW_CUSTOMER = { name: 'Selin Kaya', phone: '0532 444 55 66', address: 'Nar Sokak 5' };
const GUEST = { name: 'Ece Demir', party: 3 };
const WAITING_GUEST = 'Mert Can';
const QUIET_MS = 120_000;
const GUEST_NOTE = 'buzsuz olsun';
const STRANGER = { phone: '0555 123 45 67', digits: '5551234567' };

/** Posts a JSON body to the program without the page's session, as a device on the network. */
async function postOutside(program, path, body, headers = {}) {
  const answer = await fetch(`${program.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(10_000),
  });
  return { ok: answer.ok, body: await answer.json().catch(() => ({})) };
}

/** A guest's post from the QR table menu: answers the program's answer or throws its text. */
async function guestRequest(program, token, body) {
  const answer = await postOutside(program, `/api/qr/${token}`, body);
  if (!answer.ok) throw new Error(`guest ${body.kind}: ${String(answer.body?.error)}`);
  return answer.body;
}

/** An hour and minute in Istanbul, from Unix seconds. */
function istanbulTime(unixSeconds) {
  return new Date((unixSeconds + 3 * 3600) * 1000).toISOString().slice(11, 16);
}

async function addLine(page, orderId, product, quantity = 1) {
  await command(page, 'add_order_item', {
    order_id: orderId,
    product_id: product.id,
    quantity,
    note: null,
    modifier_ids: null,
  });
}

/** The error toast with exactly this text; closed by a click once seen. */
async function expectToast(page, text) {
  const toast = page.getByRole('alert').filter({ hasText: text });
  await toast.waitFor();
  await tap(toast);
  await toast.waitFor({ state: 'hidden' });
}

/**
 * Opens the deliveries or the reservations screen: from the navigation on wide screens, from the
 * floor's shortcut on narrow ones, where the navigation has no such item.
 */
async function openScreen(page, viewport, { nav, shortcut, heading }) {
  if (viewport.width >= 768) {
    await tap(navItem(page, nav));
  } else {
    assert(
      (await navigation(page).getByRole('button', { name: nav, exact: true }).count()) === 0,
      `the phone's navigation shows "${nav}"`,
    );
    await tap(navItem(page, 'Salon'));
    await floorHeading(page).waitFor();
    await tap(page.getByRole('main').getByRole('button', { name: shortcut, exact: true }));
  }
  await page.getByRole('heading', { name: heading, exact: true }).waitFor();
}

const openDeliveries = (page, viewport) =>
  openScreen(page, viewport, { nav: 'Paket', shortcut: 'Paket servis', heading: 'Paket servis' });
const openBookings = (page, viewport) =>
  openScreen(page, viewport, {
    nav: 'Rezervasyon',
    shortcut: 'Rezervasyon',
    heading: 'Rezervasyon',
  });

/** A column of the delivery board and a card in it, by the delivery's name. */
const column = (page, label) => page.getByRole('region', { name: label, exact: true });
const card = (scope, name) => scope.getByRole('article', { name, exact: true });

/** The current minute in Istanbul as the date and time fields take it. */
function istanbulNow() {
  const shifted = new Date(Date.now() + 3 * 3600 * 1000).toISOString();
  return { day: shifted.slice(0, 10), time: shifted.slice(11, 16) };
}

export async function runCounter({ runner, browser, program, viewport }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const accessibility = new AccessibilityLog();
  const shoot = (shown, picture) => accessibility.shoot(runner, shown, picture);
  const name = (text) => `${viewport.name}: ${text}`;
  const setUp = name('the drawer, a saved customer and the points rate');
  const delivery = name('a delivery for a new customer, to the door and paid');
  const chosen = name('a delivery for a suggested customer, cancelled while empty');
  const booking = name('a booking on a table, its badge on the floor, seated');
  const waitlist = name('a waitlist entry given up');
  const discount = name('a discount and a customer with points on the order');
  const shift = name('the shift panel');
  const guests = name("the guests' order, waiter call and bill request on the strip, answered");
  const calls = name('incoming calls of a customer and a stranger on the strip, seen and taken');
  const kitchen = name('the kitchen board stays open when nobody touches it; the ready strip');
  const made = {};
  try {
    await runner.run(
      setUp,
      async () => {
        // The page runs on a clock the test can move; it flows as usual until then.
        await page.clock.install();
        await page.reload({ waitUntil: 'domcontentloaded' });
        await login(page, ADMIN_PIN);
        await command(page, 'open_cash_session', {
          opening_float_kurus: OPENING_FLOAT_KURUS,
          staff_id: null,
        });
        const zones = await command(page, 'get_zones_with_tables', {});
        made.table = zones[0]?.tables?.[1];
        assert(made.table, 'the first zone has no second table');
        const products = (await command(page, 'get_menu', {})).flatMap((c) => c.products);
        made.espresso = products.find((p) => p.name === 'Espresso');
        assert(made.espresso, 'no Espresso on the menu');
        const known = await moduleAction(page, 'save_customer', KNOWN);
        assert(Number.isInteger(known?.id), `save_customer answered ${JSON.stringify(known)}`);
        const settings = await moduleAction(page, 'settings');
        await moduleAction(page, 'save_settings', {
          ...settings,
          points_percent: POINTS_PERCENT,
        });
        made.couriers = await moduleAction(page, 'couriers');
        assert(made.couriers.length > 0, 'no courier to choose');
      },
      { page, timeoutMs: 60_000 },
    );

    await runner.run(
      delivery,
      async () => {
        await openDeliveries(page, viewport);
        await expectText(page, 'Bekleyen paket yok', { exact: true });
        await expectText(page, 'Telefonla gelen siparişi “Yeni paket” ile ekle.', { exact: true });
        await tap(page.getByRole('button', { name: 'Yeni paket', exact: true }));
        const form = dialog(page, 'Yeni paket');
        await form.waitFor();

        // From four digits on the phone looks customers up; the saved one is suggested ...
        const phone = form.getByLabel('Telefon', { exact: true });
        await phone.fill('0532');
        const suggestion = form.getByRole('button', {
          name: `${KNOWN.name} · 0${KNOWN.digits}`,
          exact: true,
        });
        await suggestion.waitFor();
        // ... until the number is one no customer has.
        await phone.fill(NEW_CUSTOMER.phone);
        await suggestion.waitFor({ state: 'hidden' });
        await form.getByLabel('Ad', { exact: true }).fill(NEW_CUSTOMER.name);
        const submit = form.getByRole('button', { name: 'Siparişi aç', exact: true });
        assert(await submit.isDisabled(), '"Siparişi aç" is enabled without an address');
        await form.getByLabel('Adres', { exact: true }).fill(NEW_CUSTOMER.address);
        const save = form.getByRole('switch', { name: 'Müşteri olarak kaydet' });
        assert(
          (await save.getAttribute('aria-checked')) === 'true',
          'the new customer is not saved',
        );
        await shoot(page, '20-delivery-form');
        await tap(submit);
        await waitForOrderScreen(page);

        const rows = await moduleAction(page, 'deliveries');
        const row = rows.find((r) => r.name === NEW_CUSTOMER.name);
        assert(row, `no delivery for ${NEW_CUSTOMER.name}: ${JSON.stringify(rows)}`);
        made.deliveryOrder = row.order_id;
        await addLine(page, row.order_id, made.espresso);

        await openDeliveries(page, viewport);
        await expectText(page, '1 paket işlemde', { exact: true });
        const fresh = card(column(page, 'Yeni'), NEW_CUSTOMER.name);
        await fresh.getByText('1× Espresso', { exact: true }).waitFor();
        await fresh.getByText('Kapıda tahsilat', { exact: true }).waitFor();
        await tap(fresh.getByRole('button', { name: 'Hazırlamaya başla', exact: true }));
        const preparing = card(column(page, 'Hazırlanıyor'), NEW_CUSTOMER.name);
        // No courier yet: the core refuses to send it on its way.
        await tap(preparing.getByRole('button', { name: 'Yola çıktı', exact: true }));
        await expectToast(page, 'önce kurye seç');
        const courier = made.couriers[0];
        await preparing
          .getByRole('combobox', { name: `${NEW_CUSTOMER.name} kuryesi`, exact: true })
          .selectOption({ label: courier.name });
        await waitUntil(
          async () =>
            (await moduleAction(page, 'deliveries')).some(
              (r) => r.order_id === made.deliveryOrder && r.courier_id === courier.id,
            ),
          { message: 'the courier to be stored' },
        );
        await tap(preparing.getByRole('button', { name: 'Yola çıktı', exact: true }));
        const onWay = card(column(page, 'Yolda'), NEW_CUSTOMER.name);
        await shoot(page, '21-delivery-on-way');
        await tap(onWay.getByRole('button', { name: 'Teslim edildi', exact: true }));
        const delivered = card(column(page, 'Teslim edildi'), NEW_CUSTOMER.name);
        await delivered.getByText(`Kurye ${courier.name}`, { exact: true }).waitFor();
        await expectText(page, 'Bekleyen paket yok', { exact: true });
        await shoot(page, '22-delivery-delivered');

        // Delivered but unpaid: collected on the order's payment screen.
        await tap(delivered.getByRole('button', { name: 'Tahsil et', exact: true }));
        await waitForOrderScreen(page);
        await showTicketPane(page);
        await tap(page.getByRole('button', { name: 'Hesap al', exact: true }));
        await page.getByRole('button', { name: 'Adisyona dön', exact: true }).waitFor();
        await tap(page.getByRole('button', { name: 'Nakit', exact: true }));
        await floorHeading(page).waitFor();

        const order = await command(page, 'get_order', { order_id: made.deliveryOrder });
        assert(order.order.status === 'CLOSED', `the delivery's order is ${order.order.status}`);
        const customers = await moduleAction(page, 'customers', { search: NEW_CUSTOMER.name });
        const saved = customers.find((c) => c.name === NEW_CUSTOMER.name);
        assert(saved, `the new customer was not saved: ${JSON.stringify(customers)}`);
        made.points = Math.round((made.espresso.price_kurus * POINTS_PERCENT) / 100);
        assert(
          saved.points_kurus === made.points,
          `the customer holds ${saved.points_kurus} points, not ${made.points}`,
        );
        await openDeliveries(page, viewport);
        await card(column(page, 'Teslim edildi'), NEW_CUSTOMER.name)
          .getByText('Ödendi', { exact: true })
          .waitFor();
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [setUp], timeoutMs: 90_000 },
    );

    await runner.run(
      chosen,
      async () => {
        await openDeliveries(page, viewport);
        await tap(page.getByRole('button', { name: 'Yeni paket', exact: true }));
        const form = dialog(page, 'Yeni paket');
        // Two characters of the name are enough to suggest.
        await form.getByLabel('Ad', { exact: true }).fill(KNOWN.name.slice(0, 2));
        await tap(
          form.getByRole('button', { name: `${KNOWN.name} · 0${KNOWN.digits}`, exact: true }),
        );
        const phone = await form.getByLabel('Telefon', { exact: true }).inputValue();
        assert(phone === `0${KNOWN.digits}`, `the chosen customer's phone reads "${phone}"`);
        const name = await form.getByLabel('Ad', { exact: true }).inputValue();
        assert(name === KNOWN.name, `the chosen customer's name reads "${name}"`);
        await form.getByRole('switch', { name: 'Müşteri olarak kaydet' }).waitFor({
          state: 'hidden',
        });
        await form.getByLabel('Adres', { exact: true }).fill('Elma Sokak 2');
        await tap(form.getByRole('button', { name: 'Siparişi aç', exact: true }));
        await waitForOrderScreen(page);

        await openDeliveries(page, viewport);
        const empty = card(column(page, 'Yeni'), KNOWN.name);
        await empty.getByText('Henüz ürün eklenmedi', { exact: true }).waitFor();
        await tap(empty.getByRole('button', { name: 'İptal et', exact: true }));
        await empty.waitFor({ state: 'hidden' });
        const rows = await moduleAction(page, 'deliveries');
        assert(
          !rows.some((r) => r.name === KNOWN.name),
          `the cancelled delivery is still listed: ${JSON.stringify(rows)}`,
        );
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      booking,
      async () => {
        await openBookings(page, viewport);
        await expectText(page, 'Beklenen misafir yok', { exact: true });
        await expectText(page, 'Bu gün için rezervasyon yok.', { exact: true });
        await tap(page.getByRole('main').getByRole('button', { name: 'Rezervasyon', exact: true }));
        const form = dialog(page, 'Rezervasyon');
        await form.waitFor();
        await form.getByLabel('Ad', { exact: true }).fill(GUEST.name);
        // A booking needs its time.
        await form.getByLabel('Saat', { exact: true }).fill('');
        await tap(form.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectToast(page, 'Gün ve saat seç');

        const now = istanbulNow();
        await form.getByLabel('Gün', { exact: true }).fill(now.day);
        await form.getByLabel('Saat', { exact: true }).fill(now.time);
        await form.getByLabel('Kişi sayısı', { exact: true }).fill(String(GUEST.party));
        // The table choice is the form's one list; its label wraps the options too.
        await form
          .getByRole('combobox')
          .selectOption({ label: `${made.table.name} · ${made.table.capacity} kişilik` });
        await shoot(page, '30-booking-form');
        await tap(form.getByRole('button', { name: 'Kaydet', exact: true }));
        await form.waitFor({ state: 'hidden' });
        await expectText(page, `${GUEST.name} · ${GUEST.party} kişi`, { exact: true });
        await expectText(page, `${GUEST.party} misafir bekleniyor`, { exact: true });
        // The row's time (the navigation's clock may read the same).
        await page.getByRole('main').getByText(now.time, { exact: true }).first().waitFor();

        // The floor shows the booking on its table while the table is empty.
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        await tableButton(page, made.table.name)
          .getByText(`${now.time} ${GUEST.name}`, { exact: true })
          .waitFor();
        await shoot(page, '31-floor-badge');

        await openBookings(page, viewport);
        await tap(page.getByRole('button', { name: 'Oturt', exact: true }));
        const seat = dialog(page, `${GUEST.name} · ${GUEST.party} kişi`);
        await seat.getByText('Boş masa seç', { exact: true }).waitFor();
        const own = seat.getByRole('button', { name: startsWith(made.table.name) }).first();
        assert(
          (await own.getAttribute('aria-pressed')) === 'true',
          'the booked table is not drawn pressed',
        );
        await shoot(page, '32-seating');
        await tap(own);
        await waitForOrderScreen(page);
        await showTicketPane(page);
        await page.getByRole('heading', { name: made.table.name, exact: true }).waitFor();

        const zones = await command(page, 'get_zones_with_tables', {});
        const table = zones.flatMap((z) => z.tables).find((t) => t.id === made.table.id);
        assert(table.status !== 'EMPTY', `the seated table is ${table.status}`);
        made.tableOrder = (
          await command(page, 'open_or_get_order', { table_id: made.table.id, staff_id: null })
        ).order.id;
        const list = await moduleAction(page, 'reservations', { start: now.day, end: now.day });
        const entry = list.find((r) => r.name === GUEST.name);
        assert(entry?.status === 'SEATED', `the booking is ${entry?.status}`);
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      waitlist,
      async () => {
        await openBookings(page, viewport);
        await tap(page.getByRole('button', { name: 'Sıraya ekle', exact: true }));
        const form = dialog(page, 'Bekleme listesi');
        await form.getByLabel('Ad', { exact: true }).fill(WAITING_GUEST);
        assert(
          (await form.getByLabel('Saat', { exact: true }).count()) === 0,
          'a waitlist entry asks for a time',
        );
        await tap(form.getByRole('button', { name: 'Kaydet', exact: true }));
        await form.waitFor({ state: 'hidden' });
        const waiting = page
          .getByRole('region', { name: 'Bekleme listesi', exact: true })
          .getByRole('listitem')
          .filter({ hasText: `${WAITING_GUEST} · 2 kişi` });
        await waiting.getByText('0 dk', { exact: true }).waitFor();
        await shoot(page, '33-waitlist');
        await tap(waiting.getByRole('button', { name: 'Vazgeçti', exact: true }));
        await tap(waiting.getByRole('button', { name: 'Emin misin?', exact: true }));
        await waiting.waitFor({ state: 'hidden' });
        await expectText(page, 'Sırada bekleyen yok.', { exact: true });
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      discount,
      async () => {
        await addLine(page, made.tableOrder, made.espresso, 2);
        const total = made.espresso.price_kurus * 2;
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        await tap(tableButton(page, made.table.name));
        await waitForOrderScreen(page);
        await showTicketPane(page);

        await tap(page.getByRole('button', { name: 'İndirim', exact: true }));
        const sheet = dialog(page, 'İndirim');
        await sheet.getByText(`Kalan ${money(total)}`, { exact: true }).waitFor();
        assert(
          (await sheet.getByLabel('Yönetici PIN').count()) === 0,
          'the administrator is asked for a manager PIN',
        );
        const value = sheet.getByLabel('İndirim tutarı (TL)', { exact: true });
        await value.fill(String(total / 100 + 1));
        await tap(sheet.getByRole('button', { name: 'İndirimi uygula', exact: true }));
        await expectToast(page, 'indirim adisyon tutarını aşamaz');
        await value.fill('20');
        await shoot(page, '40-discount');
        await tap(sheet.getByRole('button', { name: 'İndirimi uygula', exact: true }));
        await sheet.waitFor({ state: 'hidden' });
        let order = await command(page, 'get_order', { order_id: made.tableOrder });
        assert(
          order.order.discount_kurus === 2000,
          `the discount is ${order.order.discount_kurus}`,
        );
        // The counter's discount is booked with its reason.
        const audit = await command(page, 'get_audit_logs', { limit: 20, staff_id: null });
        const booked = audit.find((entry) => entry.action === 'DISCOUNT_APPLIED');
        assert(
          booked?.reason === 'kasa indirimi' && booked.amount_kurus === 2000,
          `the audit log holds ${JSON.stringify(booked)}`,
        );

        await tap(page.getByRole('button', { name: 'Müşteri seç', exact: true }));
        const people = dialog(page, 'Müşteri');
        await people.getByText('Adisyona bağlı müşteri yok', { exact: true }).waitFor();
        await people.getByRole('textbox', { name: 'Müşteri ara' }).fill('Selin');
        await tap(people.getByRole('button', { name: startsWith(NEW_CUSTOMER.name) }));
        await people.waitFor({ state: 'hidden' });
        const attached = page.getByRole('button', {
          name: `Müşteri ${NEW_CUSTOMER.name}`,
          exact: true,
        });
        await attached.getByText('Selin', { exact: true }).waitFor();

        await tap(attached);
        await people.getByText('Puan', { exact: true }).waitFor();
        await people.getByText(money(made.points), { exact: true }).waitFor();
        await tap(people.getByRole('button', { name: 'En çok', exact: true }));
        const points = people.getByLabel('Kullanılacak puan (TL)', { exact: true });
        const most = await points.inputValue();
        const expected = money(made.points).replace(' ₺', '');
        assert(most === expected, `"En çok" wrote "${most}", not "${expected}"`);
        await shoot(page, '41-customer-points');
        await tap(people.getByRole('button', { name: 'Kullan', exact: true }));
        await people.waitFor({ state: 'hidden' });
        order = await command(page, 'get_order', { order_id: made.tableOrder });
        assert(
          order.order.customer_id !== null && order.order.points_kurus === made.points,
          `the order uses ${order.order.points_kurus} points of customer ${order.order.customer_id}`,
        );
        await tap(attached);
        await people
          .getByRole('button', {
            name: `${money(made.points)} puan kullanımını kaldır`,
            exact: true,
          })
          .waitFor();
        await tap(people.getByRole('button', { name: 'Kapat', exact: true }));
        await people.waitFor({ state: 'hidden' });
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [booking], timeoutMs: 60_000 },
    );

    await runner.run(
      shift,
      async () => {
        await tap(navItem(page, 'Kasa açık'));
        const sheet = dialog(page, 'Kasa açık');
        const panel = sheet.getByRole('region', { name: 'Vardiyan', exact: true });
        await panel.getByText('Başlamadı', { exact: true }).waitFor();
        await tap(panel.getByRole('button', { name: 'Vardiyaya başla', exact: true }));
        await panel.getByText(/^\d\d:\d\d girişli · 0 dk$/).waitFor();
        await shoot(page, '50-shift');
        await tap(panel.getByRole('button', { name: 'Vardiyayı bitir', exact: true }));
        await tap(panel.getByRole('button', { name: 'Bitirilsin mi?', exact: true }));
        await panel.getByText('Başlamadı', { exact: true }).waitFor();
        await tap(sheet.getByRole('button', { name: 'Kapat', exact: true }));
        await sheet.waitFor({ state: 'hidden' });
      },
      { page, needs: [setUp], timeoutMs: 60_000 },
    );

    await runner.run(
      guests,
      async () => {
        const zones = await command(page, 'get_zones_with_tables', {});
        const [, , calling, paying] = zones[0]?.tables ?? [];
        assert(calling && paying, 'the first zone has fewer than four tables');
        const tokens = await moduleAction(page, 'qr_tables');
        const tokenOf = (table) => {
          const token = tokens.find((t) => t.table_id === table.id)?.token;
          assert(token, `no QR token for ${table.name}: ${JSON.stringify(tokens)}`);
          return token;
        };
        const products = (await command(page, 'get_menu', {})).flatMap((c) => c.products);
        const lemonade = products.find((p) => p.name === 'Limonata');
        const cookie = products.find((p) => p.name === 'Cookie');
        const latte = products.find((p) => p.name === 'Latte');
        assert(lemonade && cookie && latte, 'no Limonata, Cookie or Latte on the menu');
        const oatMilk = (
          await command(page, 'get_modifiers_for_category', { category_id: latte.category_id })
        )
          .flatMap((group) => group.modifiers)
          .find((modifier) => modifier.name === 'Yulaf Sütü');
        assert(oatMilk, 'no Yulaf Sütü option for Latte');
        const latteWithOat = latte.price_kurus + oatMilk.price_delta_kurus;
        const guestTotal = 2 * lemonade.price_kurus + cookie.price_kurus + latteWithOat;
        // The guests' posts in the order they come, with what the strip reads and offers.
        const requests = [
          {
            table: made.table,
            body: {
              kind: 'ORDER',
              items: [
                { product_id: lemonade.id, quantity: 2 },
                { product_id: cookie.id, quantity: 1 },
                { product_id: latte.id, quantity: 1, modifier_ids: [oatMilk.id] },
              ],
              note: GUEST_NOTE,
            },
            verb: 'sipariş verdi',
            // Each line with its options and price, and the order's total, before "Onayla".
            lines: [
              `2× Limonata · ${money(2 * lemonade.price_kurus)}`,
              `1× Cookie · ${money(cookie.price_kurus)}`,
              `1× Latte (Yulaf Sütü) · ${money(latteWithOat)}`,
              `Toplam ${money(guestTotal)}`,
              GUEST_NOTE,
            ],
            buttons: 'Reddet|Onayla',
          },
          {
            table: calling,
            body: { kind: 'WAITER' },
            verb: 'garson çağırıyor',
            lines: [],
            buttons: 'İlgilenildi',
          },
          {
            table: paying,
            body: { kind: 'BILL' },
            verb: 'hesap istiyor',
            lines: [],
            buttons: 'İlgilenildi',
          },
        ];
        const [ordering, waiterCall, billCall] = requests;

        // The guest page answers nothing while the QR menu is off.
        const closed = await postOutside(
          program,
          `/api/qr/${tokenOf(ordering.table)}`,
          ordering.body,
        );
        assert(
          !closed.ok && closed.body.error === 'QR menü kapalı',
          `a guest order with the QR menu off was answered ${JSON.stringify(closed)}`,
        );
        // The QR menu and its ordering are switched on in the settings; the strip follows at once.
        await tap(navItem(page, 'Yönetim'));
        await tap(
          page
            .getByRole('navigation', { name: 'Yönetim sekmeleri' })
            .getByRole('button', { name: 'Ayarlar', exact: true }),
        );
        for (const label of ['QR menü açık', 'Masadan sipariş alınsın (personel onaylar)']) {
          const flag = page.getByRole('switch', { name: label, exact: true });
          assert((await flag.getAttribute('aria-checked')) === 'false', `"${label}" is on`);
          await tap(flag);
        }
        await tap(page.getByRole('button', { name: 'Ayarları kaydet', exact: true }));
        const notice = page.getByRole('status').filter({ hasText: 'Ayarlar kaydedildi' });
        await tap(notice);
        await notice.waitFor({ state: 'hidden' });
        for (const request of requests) {
          await guestRequest(program, tokenOf(request.table), request.body);
        }
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        // On a phone the strip is one line with its count until it is tapped open.
        const strip = await openStrip(page, 'Masa istekleri', { count: requests.length });
        const entries = strip.getByRole('listitem');
        const entryOf = (request) =>
          entries.filter({ hasText: `${request.table.name} ${request.verb}` });
        for (const request of requests) {
          const entry = entryOf(request);
          const heading = `${request.table.name} ${request.verb}`;
          await entry.getByText(new RegExp(`^${escapeRegExp(heading)} · \\d+ dk$`)).waitFor();
          for (const line of request.lines) await entry.getByText(line, { exact: true }).waitFor();
          const buttons = await entry.getByRole('button').allInnerTexts();
          assert(buttons.join('|') === request.buttons, `${heading} offers ${buttons.join(', ')}`);
        }
        const shown = await entries.allInnerTexts();
        assert(
          shown.length === requests.length &&
            requests.every((request, at) => shown[at].includes(request.verb)),
          `the strip does not list the requests as they came: ${JSON.stringify(shown)}`,
        );
        await shoot(page, '55-guest-requests');

        // The table's order still has lines to send: accepting opens it with the guest's lines.
        const before = await command(page, 'get_order', { order_id: made.tableOrder });
        await tap(entryOf(ordering).getByRole('button', { name: 'Onayla', exact: true }));
        await waitForOrderScreen(page);
        await showTicketPane(page);
        const tableHeading = page.getByRole('heading', { name: made.table.name, exact: true });
        await tableHeading.waitFor();
        const ticket = page
          .getByRole('region', { name: 'Adisyon', exact: true })
          .filter({ visible: true });
        await ticket.getByRole('listitem').filter({ hasText: 'Limonata' }).first().waitFor();
        await ticket.getByRole('listitem').filter({ hasText: 'Cookie' }).first().waitFor();
        await entryOf(ordering).waitFor({ state: 'hidden' });
        await shoot(page, '56-guest-order-accepted');
        const after = await command(page, 'get_order', { order_id: made.tableOrder });
        const added = after.items.filter((i) => !before.items.some((b) => b.id === i.id));
        const lines = added.map((i) => `${i.quantity}× ${i.product_name} ${i.note} ${i.status}`);
        assert(
          lines.join(' | ') ===
            `2× Limonata ${GUEST_NOTE} PENDING | 1× Cookie ${GUEST_NOTE} PENDING | ` +
              `1× Latte ${GUEST_NOTE} PENDING`,
          `the accepted order added ${JSON.stringify(lines)}`,
        );
        // The total the waiter confirmed is what the lines came to on the order.
        const addedTotal = added.reduce((sum, item) => sum + item.line_total_kurus, 0);
        assert(
          addedTotal === guestTotal,
          `the strip showed ${money(guestTotal)}, the order got ${money(addedTotal)}`,
        );

        // A waiter call is only answered: its entry goes and the order screen stays.
        await tap(entryOf(waiterCall).getByRole('button', { name: 'İlgilenildi', exact: true }));
        await entryOf(waiterCall).waitFor({ state: 'hidden' });
        await tableHeading.waitFor();

        // Another device answers the bill request first; with the page's timers held, the strip
        // still shows it, and answering it here is refused with the core's text.
        const open = await moduleAction(page, 'qr_requests');
        const bill = open.find((r) => r.kind === 'BILL');
        assert(open.length === 1 && bill, `the open requests are ${JSON.stringify(open)}`);
        await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
        try {
          await moduleAction(page, 'answer_qr', { id: bill.id, accept: true });
          await tap(entryOf(billCall).getByRole('button', { name: 'İlgilenildi', exact: true }));
          await expectToast(page, 'istek zaten yanıtlanmış');
        } finally {
          await page.clock.resume();
        }
        await strip.waitFor({ state: 'hidden' });
        await tableHeading.waitFor();
        const left = await moduleAction(page, 'qr_requests');
        assert(left.length === 0, `requests are still open: ${JSON.stringify(left)}`);
        await backToFloor(page);
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [discount], timeoutMs: 60_000 },
    );

    await runner.run(
      calls,
      async () => {
        const settings = await moduleAction(page, 'renew_key', { key: 'platform_key' });
        const key = settings.platform_key;
        assert(typeof key === 'string' && key.length > 0, 'no platform key was made');
        const ring = (phone, header) =>
          postOutside(program, '/api/caller', { phone }, { 'x-zelvorin-key': header });

        // A wrong key logs nothing.
        const refused = await ring(NEW_CUSTOMER.phone, `${key}x`);
        assert(
          !refused.ok && refused.body.error === 'bağlantı anahtarı geçersiz',
          `a call with a wrong key was answered ${JSON.stringify(refused)}`,
        );
        assert((await moduleAction(page, 'calls')).length === 0, 'the refused call was logged');

        for (const phone of [NEW_CUSTOMER.phone, STRANGER.phone]) {
          const answer = await ring(phone, key);
          assert(answer.ok, `the call from ${phone} was answered ${JSON.stringify(answer)}`);
        }
        const logged = await moduleAction(page, 'calls');
        const digits = NEW_CUSTOMER.phone.replace(/\D/g, '').slice(1);
        const known = logged.find((c) => c.phone === digits);
        const stranger = logged.find((c) => c.phone === STRANGER.digits);
        assert(known && stranger, `the calls list holds ${JSON.stringify(logged)}`);

        const strip = await openStrip(page, 'Gelen aramalar', { count: 2 });
        const entries = strip.getByRole('listitem');
        const knownEntry = entries.filter({ hasText: `Arıyor: 0${digits}` });
        const strangerEntry = entries.filter({ hasText: `Arıyor: 0${STRANGER.digits}` });
        await knownEntry.waitFor();
        await strangerEntry.waitFor();
        const [newest] = await entries.allInnerTexts();
        assert(newest.includes(STRANGER.digits), `the newest call is not first: ${newest}`);

        await knownEntry
          .getByText(`Arıyor: 0${digits} · ${istanbulTime(known.created_at)}`, { exact: true })
          .waitFor();
        await knownEntry
          .getByText(`${NEW_CUSTOMER.name} · ${NEW_CUSTOMER.address}`, { exact: true })
          .waitFor();
        await knownEntry.getByText('Son sipariş: 1× Espresso', { exact: true }).waitFor();
        await strangerEntry
          .getByText(`Arıyor: 0${STRANGER.digits} · ${istanbulTime(stranger.created_at)}`, {
            exact: true,
          })
          .waitFor();
        await strangerEntry.getByText('Kayıtlı müşteri değil', { exact: true }).waitFor();
        assert(
          (await strangerEntry.getByText(/Son sipariş/).count()) === 0,
          'a stranger shows a last order',
        );
        for (const entry of [knownEntry, strangerEntry]) {
          const buttons = await entry.getByRole('button').allInnerTexts();
          assert(buttons.join('|') === 'Kapat|Paket aç', `a call offers ${buttons.join(', ')}`);
        }
        await shoot(page, '57-incoming-calls');

        // "Kapat" sees the stranger's call; the customer's stays.
        await tap(strangerEntry.getByRole('button', { name: 'Kapat', exact: true }));
        await strangerEntry.waitFor({ state: 'hidden' });
        await knownEntry.waitFor();
        const unseen = (await moduleAction(page, 'calls')).map((c) => c.id);
        assert(
          unseen.join() === String(known.id),
          `after "Kapat" the unseen calls are ${unseen.join(', ')}`,
        );

        // "Paket aç" sees the call too and opens the new delivery with the caller's number,
        // which finds the customer.
        await tap(knownEntry.getByRole('button', { name: 'Paket aç', exact: true }));
        const form = dialog(page, 'Yeni paket');
        await form.waitFor();
        const phone = await form.getByLabel('Telefon', { exact: true }).inputValue();
        assert(phone === `0${digits}`, `the delivery form's phone reads "${phone}"`);
        await form
          .getByRole('button', { name: `${NEW_CUSTOMER.name} · 0${digits}`, exact: true })
          .waitFor();
        await strip.waitFor({ state: 'hidden' });
        await shoot(page, '58-call-to-delivery');
        await tap(form.getByRole('button', { name: 'Kapat', exact: true }));
        await form.waitFor({ state: 'hidden' });
        const left = await moduleAction(page, 'calls');
        assert(left.length === 0, `seen calls are still listed: ${JSON.stringify(left)}`);
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [delivery], timeoutMs: 60_000 },
    );

    await runner.run(
      kitchen,
      async () => {
        await command(page, 'send_to_kitchen', { order_id: made.tableOrder });
        await tap(navItem(page, 'Mutfak'));
        await page.getByRole('heading', { name: 'Mutfak', exact: true }).waitFor();
        // The delivery's ticket went to the kitchen when it was started; the table's joins it.
        const tickets = await command(page, 'get_open_kitchen_tickets', { printer_target: null });
        const ticket = tickets.find((t) => t.order_id === made.tableOrder);
        assert(ticket, `no ticket of the table: ${JSON.stringify(tickets)}`);
        const open = `${tickets.length} açık fiş`;
        await expectText(page, open);
        // Two quiet minutes pass at once; the board keeps its tickets and does not lock.
        await page.clock.fastForward(QUIET_MS);
        await page.clock.runFor(2_000);
        await expectText(page, open);
        assert(!(await lockHeading(page).isVisible()), 'the idle kitchen board locked');
        await shoot(page, '60-kitchen-after-quiet');

        // Done in the kitchen: the ready strip tells every other screen until it is picked up.
        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        await command(page, 'mark_ticket_done', { ticket_id: ticket.id });
        const strip = await openStrip(page, 'Hazır siparişler', { count: 1 });
        const ready = ticket.printer_target === 'BAR' ? 'içecekleri hazır' : 'yemekleri hazır';
        await strip.getByText(ready, { exact: true }).waitFor();
        await shoot(page, '61-ready-strip');
        await tap(strip.getByRole('button', { name: 'Aldım', exact: true }));
        await strip.waitFor({ state: 'hidden' });
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [discount], timeoutMs: 60_000 },
    );

    await runner.run(
      `${viewport.name}: no serious or critical accessibility finding on the deliveries, bookings, order dialogs and strips`,
      () => accessibility.assertClean(),
      { needs: [setUp] },
    );
  } finally {
    await context.close().catch(() => {});
  }
}
