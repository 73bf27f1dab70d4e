// The reports screen in a browser against the real program. A day of sales is made through the
// command endpoint under an administrator's session of its own; the page is a cashier's. Each tab
// is opened once: the day end against get_daily_summary, a refund of 1,50 ₺ and a correction from
// card to cash through the payment panel with the manager's PIN, the period CSV's download with
// its name and byte-order mark, the busy-hours cell of the sales' hour, and the branches tab with
// the summary of a second program that publishes into the same temporary folder.

import { AccessibilityLog } from './lib/axe.mjs';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { command, moduleAction } from './lib/endpoint.mjs';
import { ADMIN_PIN, CASHIER_PIN } from './lib/program.mjs';
import {
  assert,
  expectText,
  login,
  money,
  navItem,
  openApp,
  tap,
  waitUntil,
} from './lib/staff_app.mjs';

const OPENING_FLOAT_KURUS = 10_000;
const REFUND_KURUS = 150;
const OWN_BRANCH = 'Kadıköy';
const OTHER_BRANCH = 'Moda';
const WEEKDAYS = ['Pzt', 'Sal', 'Çar', 'Per', 'Cum', 'Cmt', 'Paz'];
const DAY_SECONDS = 86_400;
const OFFSET_SECONDS = 3 * 3600;

/** A session of its own on a program, logged in with a PIN: commands and module actions. */
async function session(browser, url, pin) {
  const context = await browser.newContext({ baseURL: url });
  await command(context, 'verify_pin', { pin_code: pin });
  return {
    command: (cmd, args) => command(context, cmd, args),
    module: (action, payload = {}) => moduleAction(context, action, payload),
    close: () => context.close(),
  };
}

/** The calendar day at UTC+3, moved by whole days, as YYYY-MM-DD. */
function localDay(offsetDays = 0, nowMs = Date.now()) {
  return new Date(nowMs + (OFFSET_SECONDS + offsetDays * DAY_SECONDS) * 1000)
    .toISOString()
    .slice(0, 10);
}

async function paidOrder(admin, table, product, quantity, method) {
  const opened = await admin.command('open_or_get_order', { table_id: table.id, staff_id: null });
  const orderId = opened.order.id;
  await admin.command('add_order_item', {
    order_id: orderId,
    product_id: product.id,
    quantity,
    note: null,
    modifier_ids: null,
  });
  const outcome = await admin.command('add_payment', {
    order_id: orderId,
    amount_kurus: product.price_kurus * quantity,
    method,
    paid_item_ids: null,
    staff_id: null,
  });
  assert(outcome.order_closed === true, `order ${orderId} did not close`);
  return outcome.order;
}

/** Names this branch and points it at the shared folder, keeping every other setting. */
async function joinBranchFolder(admin, folder, name) {
  const settings = await admin.module('settings');
  await admin.module('save_settings', { ...settings, branch_folder: folder, branch_name: name });
}

const summaryCard = (page, heading) => page.getByText(heading, { exact: true }).locator('..');

async function cardText(page, heading) {
  return (await summaryCard(page, heading).innerText()).replace(/\s+/g, ' ');
}

function expectDayEnd(text, summary) {
  for (const part of [
    `Günlük ciro ${money(summary.total_kurus)}`,
    `${summary.closed_order_count} adisyon, ortalama ${money(summary.average_ticket_kurus)}`,
    `Nakit ${money(summary.cash_kurus)}`,
    `Kredi kartı ${money(summary.card_kurus)}`,
    `İade ${money(summary.refund_kurus)}`,
  ]) {
    assert(text.includes(part), `the day end lacks "${part}": ${text}`);
  }
}

const closedOrderRow = (page, id) =>
  page.getByRole('button', { name: new RegExp(`No ${id}(?!\\d)`, 'u') });

async function panelSubmit(page, reason, pin, submit) {
  await page.getByRole('textbox', { name: 'Gerekçe', exact: true }).fill(reason);
  await page.getByLabel('Yönetici PIN', { exact: true }).fill(pin);
  await tap(page.getByRole('button', { name: submit, exact: true }).last());
}

async function showTab(page, label) {
  await tap(
    page.getByRole('group', { name: 'Rapor' }).getByRole('button', { name: label, exact: true }),
  );
}

export async function runReports({ runner, browser, program, viewport, start }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const accessibility = new AccessibilityLog();
  const shoot = (shown, picture) => accessibility.shoot(runner, shown, picture);
  const made = {};
  const setUp = `${viewport.name}: a day of sales and a second branch through the endpoint`;
  const dayEnd = `${viewport.name}: the day end shows get_daily_summary`;
  const refund = `${viewport.name}: a refund of 1,50 ₺ through the payment panel`;
  const correction = `${viewport.name}: a card payment corrected to cash`;
  const period = `${viewport.name}: the period report and its CSV download`;
  const tabs = `${viewport.name}: the analysis, profit, loss, staff and documents tabs`;
  const branches = `${viewport.name}: the branches tab lists the second program`;
  let admin;
  let other;
  let otherAdmin;
  try {
    await runner.run(
      setUp,
      async () => {
        admin = await session(browser, program.url, ADMIN_PIN);
        await admin.command('open_cash_session', {
          opening_float_kurus: OPENING_FLOAT_KURUS,
          staff_id: null,
        });
        const zones = await admin.command('get_zones_with_tables', {});
        const tables = zones[0]?.tables ?? [];
        assert(tables.length >= 3, `the first zone has ${tables.length} tables, 3 are needed`);
        const products = (await admin.command('get_menu', {})).flatMap((c) => c.products);
        const product = (name) => {
          const found = products.find((p) => p.name === name);
          assert(found, `no "${name}" on the menu`);
          return found;
        };
        made.cashOrder = await paidOrder(admin, tables[0], product('Espresso'), 2, 'CASH');
        made.cardOrder = await paidOrder(admin, tables[1], product('Latte'), 1, 'CARD');
        made.thirdOrder = await paidOrder(admin, tables[2], product('Espresso'), 1, 'CARD');
        made.today = localDay();

        made.folder = mkdtempSync(join(tmpdir(), 'zelvorin-e2e-branches-'));
        await joinBranchFolder(admin, made.folder, OWN_BRANCH);
        other = await start('second-branch');
        otherAdmin = await session(browser, other.url, ADMIN_PIN);
        await joinBranchFolder(otherAdmin, made.folder, OTHER_BRANCH);
        await otherAdmin.module('publish_branch');
        await otherAdmin.close();
        otherAdmin = undefined;
        await other.stop();
        other = undefined;

        await login(page, CASHIER_PIN);
        await tap(navItem(page, 'Raporlar'));
        await page.getByRole('heading', { name: 'Raporlar', exact: true }).waitFor();
      },
      { page, timeoutMs: 60_000 },
    );

    await runner.run(
      dayEnd,
      async () => {
        const summary = await admin.command('get_daily_summary', {
          date_str: made.today,
          staff_id: null,
        });
        assert(summary.closed_order_count === 3, `the core counts ${summary.closed_order_count}`);
        await waitUntil(
          async () => (await cardText(page, 'Günlük ciro')).includes(money(summary.total_kurus)),
          {
            message: 'the day-end total',
          },
        );
        expectDayEnd(await cardText(page, 'Günlük ciro'), summary);
        assert(
          (await page.getByLabel('Rapor günü', { exact: true }).inputValue()) === made.today,
          'the report day is not today at UTC+3',
        );
        await closedOrderRow(page, made.cashOrder.order.id).waitFor();
        await shoot(page, '20-reports-day-end');
      },
      { page, needs: [setUp], timeoutMs: 30_000 },
    );

    await runner.run(
      refund,
      async () => {
        const before = await admin.command('get_daily_summary', {
          date_str: made.today,
          staff_id: null,
        });
        await tap(closedOrderRow(page, made.cashOrder.order.id));
        await expectText(page, '2× Espresso');
        await tap(page.getByRole('button', { name: 'İade Et', exact: true }).first());
        const amount = page.getByRole('textbox', { name: 'İade tutarı', exact: true });
        await amount.fill('1,50');
        await expectText(
          page,
          'Nakdi kasadan ver. Beklenen kasa tutarı düşer. Stok geri eklenmez.',
        );
        // Three digits keep the submit button disabled; a wrong PIN is refused in the form.
        await page.getByRole('textbox', { name: 'Gerekçe', exact: true }).fill('eksik servis');
        await page.getByLabel('Yönetici PIN', { exact: true }).fill('12');
        assert(
          await page.getByRole('button', { name: 'İade Et', exact: true }).last().isDisabled(),
          'the refund can be sent with two PIN digits',
        );
        await panelSubmit(page, 'eksik servis', '0000', 'İade Et');
        await page.locator('form').getByRole('alert').waitFor();
        assert(
          (await page.getByLabel('Yönetici PIN', { exact: true }).inputValue()) === '',
          'the PIN field kept the wrong PIN',
        );
        await shoot(page, '21-reports-refund-refused');
        await panelSubmit(page, 'eksik servis', ADMIN_PIN, 'İade Et');
        await expectText(page, `İade ${money(REFUND_KURUS)}`, { exact: true });

        const after = await admin.command('get_daily_summary', {
          date_str: made.today,
          staff_id: null,
        });
        assert(
          after.refund_kurus === before.refund_kurus + REFUND_KURUS,
          `the core's refunds went from ${before.refund_kurus} to ${after.refund_kurus}`,
        );
        await waitUntil(
          async () =>
            (await cardText(page, 'Günlük ciro')).includes(`İade ${money(after.refund_kurus)}`),
          {
            message: 'the reloaded day end',
          },
        );
        expectDayEnd(await cardText(page, 'Günlük ciro'), after);
        const row = await closedOrderRow(page, made.cashOrder.order.id).innerText();
        assert(row.includes(`İade ${money(REFUND_KURUS)}`), `the closed-order row reads ${row}`);
        await shoot(page, '22-reports-refunded');
      },
      { page, needs: [dayEnd], timeoutMs: 40_000 },
    );

    await runner.run(
      correction,
      async () => {
        await tap(closedOrderRow(page, made.cardOrder.order.id));
        await expectText(page, '1× Latte');
        await tap(page.getByRole('button', { name: 'Yöntemi Düzelt', exact: true }));
        await tap(
          page
            .getByRole('group', { name: 'Doğru yöntem' })
            .getByRole('button', { name: 'Nakit', exact: true }),
        );
        await panelSubmit(page, 'yanlış tuşa basıldı', ADMIN_PIN, 'Düzelt');
        // The correction button stays on the page, so the saved correction is what is waited for.
        await waitUntil(
          async () => {
            const { payments } = await admin.command('get_order', {
              order_id: made.cardOrder.order.id,
            });
            return payments.length === 1 && payments[0].method === 'CASH';
          },
          { message: 'the one payment corrected to cash' },
        );
        const summary = await admin.command('get_daily_summary', {
          date_str: made.today,
          staff_id: null,
        });
        await waitUntil(
          async () =>
            (await cardText(page, 'Günlük ciro')).includes(`Nakit ${money(summary.cash_kurus)}`),
          {
            message: 'the corrected cash figure',
          },
        );
        expectDayEnd(await cardText(page, 'Günlük ciro'), summary);
      },
      { page, needs: [dayEnd], timeoutMs: 30_000 },
    );

    await runner.run(
      period,
      async () => {
        await showTab(page, 'Dönem');
        const start = localDay(-6);
        const report = await admin.command('get_period_report', {
          start_date: start,
          end_date: made.today,
          staff_id: null,
        });
        await waitUntil(
          async () => (await cardText(page, 'Dönem cirosu')).includes(money(report.total_kurus)),
          {
            message: 'the period total',
          },
        );
        const text = await cardText(page, 'Dönem cirosu');
        assert(
          text.includes(
            `${report.closed_order_count} adisyon, ortalama ${money(report.average_ticket_kurus)}`,
          ),
          `the period card reads ${text}`,
        );
        assert(
          (await page
            .getByRole('button', { name: 'Son 7 gün', exact: true })
            .getAttribute('aria-pressed')) === 'true',
          '"Son 7 gün" is not pressed at entry',
        );
        await expectText(page, 'Günler', { exact: true });
        const [download] = await Promise.all([
          page.waitForEvent('download'),
          tap(page.getByRole('button', { name: "Excel'e Aktar", exact: true })),
        ]);
        const name = `zelvorin-rapor-${start}_${made.today}.csv`;
        assert(
          download.suggestedFilename() === name,
          `the file is ${download.suggestedFilename()}`,
        );
        const bytes = readFileSync(await download.path());
        assert(
          bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf,
          `the CSV starts with ${[...bytes.subarray(0, 3)].join(',')}, not the byte-order mark`,
        );
        await expectText(page, `Kaydedildi: ${name}`, { exact: true });
        await shoot(page, '23-reports-period');
      },
      { page, needs: [dayEnd], timeoutMs: 30_000 },
    );

    await runner.run(
      tabs,
      async () => {
        await showTab(page, 'Analiz');
        const cells = new Map();
        for (const paid of [made.cashOrder, made.cardOrder, made.thirdOrder]) {
          const local = paid.order.created_at + OFFSET_SECONDS;
          const weekday = (Math.floor(local / DAY_SECONDS) + 3) % 7;
          const hour = Math.floor((local % DAY_SECONDS) / 3600);
          const key = `${WEEKDAYS[weekday]} saat ${hour}`;
          cells.set(key, (cells.get(key) ?? 0) + 1);
        }
        for (const [key, count] of cells) {
          await page.getByRole('img', { name: `${key}: ${count} adisyon`, exact: true }).waitFor();
        }
        await expectText(page, 'Menü analizi', { exact: true });
        await shoot(page, '24-reports-insights');

        await showTab(page, 'Kâr');
        const profit = await admin.module('profit_report', {
          start: localDay(-29),
          end: made.today,
        });
        await waitUntil(
          async () => (await cardText(page, 'Net kâr')).includes(money(profit.net_profit_kurus)),
          {
            message: 'the net profit',
          },
        );

        await showTab(page, 'Kayıp ve uyarı');
        await tap(
          page
            .getByRole('group', { name: 'Tür' })
            .getByRole('button', { name: 'İade', exact: true }),
        );
        const loss = await admin.module('loss_report', { start: made.today, end: made.today });
        const share = ((REFUND_KURUS * 100) / loss.sales_kurus).toFixed(1);
        await expectText(page, `Toplam ${money(REFUND_KURUS)} · satışın %${share}'i`, {
          exact: true,
        });
        await expectText(page, / · eksik servis · /);
        await shoot(page, '25-reports-loss');

        await showTab(page, 'Personel');
        const staff = await admin.module('staff_report', { start: localDay(-6), end: made.today });
        assert(staff.length > 0, 'the staff report is empty');
        await page.getByRole('cell', { name: staff[0].name, exact: true }).waitFor();
        await page
          .getByRole('cell', { name: money(staff[0].sales_kurus), exact: true })
          .first()
          .waitFor();

        // A cashier corrects no shift; nobody has clocked in on this program.
        await expectText(page, 'Bu aralıkta vardiya yok.', { exact: true });
        assert(
          (await page.getByRole('button', { name: 'Düzelt', exact: true }).count()) === 0,
          'a cashier sees "Düzelt"',
        );

        await showTab(page, 'Belgeler');
        await expectText(page, 'Zelvorin mali belge kesmez.');
        // The number of a document issued outside: the row collapses and shows it.
        await tap(
          page.getByRole('button', {
            name: new RegExp(`No ${made.thirdOrder.order.id}(?!\\d)`, 'u'),
          }),
        );
        await page
          .getByRole('textbox', { name: 'Kesilen belge no (kesildiyse)', exact: true })
          .fill('ÖKC-0042');
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await page
          .getByRole('button', {
            name: new RegExp(`No ${made.thirdOrder.order.id}(?!\\d).*ÖKC-0042`, 'su'),
          })
          .waitFor();
        await expectText(page, '2 belge numarası bekliyor.');
        const [journal] = await Promise.all([
          page.waitForEvent('download'),
          tap(page.getByRole('button', { name: 'Yevmiye indir (CSV)', exact: true })),
        ]);
        assert(
          /^zelvorin-yevmiye-.*\.csv$/.test(journal.suggestedFilename()),
          `the day book is ${journal.suggestedFilename()}`,
        );
        await shoot(page, '26-reports-documents');
      },
      { page, needs: [refund], timeoutMs: 40_000 },
    );

    await runner.run(
      branches,
      async () => {
        await showTab(page, 'Şubeler');
        await page.getByRole('heading', { name: OWN_BRANCH, exact: true }).waitFor();
        await page.getByRole('heading', { name: OTHER_BRANCH, exact: true }).waitFor();
        await expectText(page, 'Bütün şubeler, son gün', { exact: true });
        await shoot(page, '27-reports-branches');
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [setUp], timeoutMs: 30_000 },
    );

    await runner.run(
      `${viewport.name}: no serious or critical accessibility finding on the reports`,
      () => accessibility.assertClean(),
      { needs: [setUp] },
    );
  } finally {
    await otherAdmin?.close().catch(() => {});
    await other?.stop().catch(() => {});
    await admin?.close().catch(() => {});
    await context.close().catch(() => {});
  }
}
