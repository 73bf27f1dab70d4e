// The back room of the administration screen in a browser against the real program: an
// ingredient and a recipe, a goods receipt, waste and a count, the critical level, a supplier
// with a purchase and a payment, an expense, a supplier order written from the suggestion,
// printed and received, a transfer to a second program sharing the branch folder, a backup taken
// and restored, a customer created, charged on account and paid up, and a gift card sold. What
// the pages show is checked on screen; what they stored is read back through the endpoint.

import { AccessibilityLog } from './lib/axe.mjs';
import { mkdtempSync } from 'node:fs';
import { join } from 'node:path';

import { command, moduleAction } from './lib/endpoint.mjs';
import { ADMIN_PIN } from './lib/program.mjs';
import {
  assert,
  dialog,
  escapeRegExp,
  expectText,
  lockHeading,
  login,
  money,
  navItem,
  openApp,
  smallControls,
  startsWith,
  tap,
  waitUntil,
} from './lib/staff_app.mjs';

const SUPPLIER = '<b>x</b>';
const NO_BACKUP = 'Henüz yedek yok';
const NO_OTHER_BRANCH =
  'Ortak klasörde henüz başka şube yok. Diğer şube, şube ayarlarını kaydedince özetini ortak ' +
  'klasöre yazar (sonra da beş dakikada bir); bu sayfayı yeniden açınca listede görünür.';
const CUSTOMER = { name: 'Defne Yıldız', phone: '0532 111 22 33' };

const tabs = (page) => page.getByRole('navigation', { name: 'Yönetim sekmeleri' });

/** Opens a tab of the administration screen by its label (a badge may follow it). */
async function openTab(page, label) {
  await tap(tabs(page).getByRole('button', { name: startsWith(label) }));
}

async function openAdmin(page) {
  await tap(navItem(page, 'Yönetim'));
  await tabs(page).waitFor();
}

const button = (scope, name) => scope.getByRole('button', { name, exact: true });
const field = (scope, name) => scope.getByRole('textbox', { name, exact: true });

async function expectNotice(page, text) {
  await page.getByRole('status').filter({ hasText: text }).first().waitFor();
}

async function expectToast(page, text) {
  await page.getByRole('alert').filter({ hasText: text }).first().waitFor();
}

/** Photographs the page; on a touch screen every control in reach must be fingertip-sized. */
async function shoot(accessibility, runner, page, viewport, picture) {
  await accessibility.shoot(runner, page, picture);
  if (!viewport.touch) return;
  const small = await smallControls(page);
  assert(small.length === 0, `controls under 48 px on ${picture}: ${small.join(', ')}`);
}

/** Sets the branch name and the shared folder (every other setting kept) and publishes. */
async function joinBranchFolder(page, name, folder) {
  const settings = await moduleAction(page, 'settings', {});
  await moduleAction(page, 'save_settings', {
    ...settings,
    branch_name: name,
    branch_folder: folder,
  });
  await moduleAction(page, 'publish_branch', {});
}

async function ingredientStock(page, name) {
  const ingredients = await command(page, 'get_ingredients', { staff_id: null });
  return ingredients.find((ingredient) => ingredient.name === name)?.stock_qty;
}

export async function runBackRoom({ runner, browser, program, viewport, start }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const accessibility = new AccessibilityLog();
  const name = (what) => `${viewport.name}: ${what}`;
  const recipes = name('an ingredient and a recipe');
  const goods = name('a goods receipt raises the stock');
  const waste = name('waste and a count with a difference');
  const alerts = name('a critical level updates the badge in place');
  const purchasing = name('a supplier with a purchase and a payment');
  const expenses = name('an expense');
  const stockplan = name('a supplier order from the suggestion, printed and received');
  const transfers = name('a transfer sent and accepted by a second program');
  const backup = name('a backup taken and restored');
  const customers = name('a customer created, charged on account and paid up');
  const gifts = name('a gift card sold');
  const care = name('a birthday today and the guest ratings');
  const options = (needs = []) => ({ page, needs, timeoutMs: 60_000 });
  try {
    await runner.run(
      recipes,
      async () => {
        await login(page, ADMIN_PIN);
        const cash = await command(page, 'get_cash_status', {});
        if (cash.session === null) {
          await command(page, 'open_cash_session', { opening_float_kurus: 10_000, staff_id: null });
        }
        // One product whose own stock is tracked, for the product receipt.
        const cookie = (await command(page, 'get_menu', {}))
          .flatMap((category) => category.products)
          .find((product) => product.name === 'Cookie');
        await command(page, 'set_product_stock', {
          product_id: cookie.id,
          track_stock: true,
          stock_qty: 0,
          staff_id: null,
        });
        await openAdmin(page);
        await openTab(page, 'Reçeteler');
        await tap(button(page, 'Kaydet'));
        await expectText(page, 'Hammadde adını yaz', { exact: true });
        await field(page, 'Hammadde adı').fill('Süt');
        await field(page, 'Eldeki stok').fill('1000');
        await tap(button(page, 'Kaydet'));
        await expectNotice(page, 'Süt eklendi');
        await page.getByRole('button', { name: /^Süt\s*1000 ml$/ }).waitFor();

        await page.getByRole('combobox', { name: 'Ürün', exact: true }).selectOption({
          label: 'Latte',
        });
        await expectText(page, 'Bu ürünün reçetesi yok. Satış ürün stoğunu düşürür.');
        await tap(
          page
            .getByRole('group', { name: 'Hammadde', exact: true })
            .getByRole('button', { name: 'Süt' }),
        );
        await field(page, 'Miktar').fill('200');
        await tap(button(page, 'Satır ekle'));
        await expectText(page, '200 ml', { exact: true });
        await tap(button(page, 'Reçeteyi kaydet'));
        await expectNotice(page, 'Reçete kaydedildi');
        const latte = (await command(page, 'get_menu', {}))
          .flatMap((category) => category.products)
          .find((product) => product.name === 'Latte');
        const recipe = await command(page, 'get_recipe', { product_id: latte.id, staff_id: null });
        assert(
          recipe.length === 1 && recipe[0].name === 'Süt' && recipe[0].qty === 200,
          `the stored recipe is ${JSON.stringify(recipe)}`,
        );
        await shoot(accessibility, runner, page, viewport, '20-recipes');
      },
      options(),
    );

    await runner.run(
      goods,
      async () => {
        await openTab(page, 'Mal kabul');
        await page.getByRole('button', { name: 'Süt · 1000 ml', exact: true }).waitFor();
        // A product receipt shows in the catalogue's count, and so does its reversal.
        await page.getByRole('button', { name: 'Cookie · 0', exact: true }).waitFor();
        await field(page, 'Gelen miktar').fill('12');
        await tap(button(page, 'Ürün kabul'));
        await page.getByRole('button', { name: 'Cookie · 12', exact: true }).waitFor();
        await tap(button(page, 'Tersle'));
        await page.getByRole('button', { name: 'Cookie · 0', exact: true }).waitFor();
        await expectText(page, 'Ters', { exact: true });
        assert((await button(page, 'Tersle').count()) === 0, 'a reversed receipt can be reversed');
        await field(page, 'Gelen miktar').fill('0');
        await tap(button(page, 'Hammadde kabul'));
        await expectText(page, 'Miktar en az 1 olmalı', { exact: true });
        await field(page, 'Gelen miktar').fill('500');
        await tap(button(page, 'Hammadde kabul'));
        await page.getByRole('button', { name: 'Süt · 1500 ml', exact: true }).waitFor();
        await button(page, 'Tersle').first().waitFor();
        assert(
          (await ingredientStock(page, 'Süt')) === 1500,
          'the receipt did not reach the stock',
        );
        await shoot(accessibility, runner, page, viewport, '21-goods');
      },
      options([recipes]),
    );

    await runner.run(
      waste,
      async () => {
        await openTab(page, 'Fire ve sayım');
        const item = page.getByRole('combobox', { name: 'Fire kalemi', exact: true });
        await item.locator('option', { hasText: 'Süt (ml)' }).waitFor({ state: 'attached' });
        await field(page, 'Neden').fill('döküldü');
        await tap(button(page, 'Fire yaz'));
        await expectToast(page, 'Kalem ve miktar seç');
        await item.selectOption({ label: 'Süt (ml)' });
        await page.getByPlaceholder('Miktar (ml)').fill('100');
        await tap(button(page, 'Fire yaz'));
        await expectText(page, /· döküldü$/);
        await expectText(page, '-100 ml', { exact: true });

        await tap(button(page, 'Stok say'));
        const count = dialog(page, 'Stok say');
        await count.waitFor();
        assert(await button(count, 'Sayımı kaydet').isDisabled(), 'an empty count can be saved');
        await field(count, 'Süt sayılan').fill('1300');
        await count.getByText('· fark -100').waitFor();
        await shoot(accessibility, runner, page, viewport, '22-count');
        await tap(button(count, '1 kalemi kaydet'));
        await expectNotice(page, '1 kalem düzeltildi');
        await count.waitFor({ state: 'hidden' });
        assert((await ingredientStock(page, 'Süt')) === 1300, 'the count did not set the stock');
      },
      options([goods]),
    );

    await runner.run(
      alerts,
      async () => {
        await openTab(page, 'Kritik stok');
        const limit = field(page, 'Süt kritik sınırı');
        await limit.fill('0');
        const save = page
          .locator('.list-row', { has: limit })
          .getByRole('button', { name: 'Kaydet' });
        assert(await save.isDisabled(), '"Kaydet" is enabled for the stored minimum');
        await limit.fill('5000');
        await tap(save);
        await expectNotice(page, 'Süt için kritik seviye kaydedildi');
        await expectText(page, '1 kalem azaldı', { exact: true });
        // The page stays where it is; the tab's badge and the navigation's follow at once.
        await tabs(page)
          .getByRole('button', { name: /^Kritik stok\s*1$/ })
          .waitFor();
        await navItem(page, 'Yönetim').filter({ hasText: '1' }).waitFor();
        await shoot(accessibility, runner, page, viewport, '23-alerts');
      },
      options([waste]),
    );

    await runner.run(
      purchasing,
      async () => {
        await openTab(page, 'Alış ve tedarikçi');
        await expectText(page, 'Alış girmek için önce tedarikçi ekle.');
        assert(
          await page.getByRole('button', { name: /Alış gir$/ }).isDisabled(),
          '"Alış gir" without a supplier',
        );
        await tap(page.getByRole('button', { name: /Tedarikçi$/ }));
        const supplier = dialog(page, 'Yeni tedarikçi');
        await field(supplier, 'Ad').fill(SUPPLIER);
        await tap(button(supplier, 'Kaydet'));
        await supplier.waitFor({ state: 'hidden' });
        await page.getByRole('button', { name: SUPPLIER, exact: true }).waitFor();

        await tap(page.getByRole('button', { name: /Alış gir$/ }));
        const buy = dialog(page, 'Alış gir');
        await buy
          .getByRole('combobox', { name: '1. kalem', exact: true })
          .selectOption({ label: 'Süt (ml)' });
        await field(buy, '1. kalem miktarı').fill('1000');
        await tap(button(buy, 'Alışı kaydet'));
        await expectToast(page, 'Her satırda kalem, miktar ve tutar olmalı');
        await field(buy, '1. kalem tutarı').fill('50');
        await buy.getByText('Toplam 50,00 ₺').waitFor();
        await tap(button(buy, 'Alışı kaydet'));
        await expectNotice(page, 'Alış kaydedildi, stok güncellendi');
        await buy.waitFor({ state: 'hidden' });
        await expectText(page, `Borcumuz ${money(5_000)}`, { exact: true });
        // Stock 1,300 at no cost, 1,000 bought for 50 ₺: 2,174 milli-kuruş per ml on average.
        const items = await moduleAction(page, 'stock_items', {});
        const milk = items.find((row) => row.name === 'Süt');
        assert(
          milk.stock_qty === 2300 && milk.avg_cost_milli === 2174,
          `the milk holds ${milk.stock_qty} at ${milk.avg_cost_milli}`,
        );

        await tap(button(page, 'Öde'));
        const pay = dialog(page, `${SUPPLIER} ödemesi`);
        const amount = field(pay, 'Tutar (TL)');
        assert((await amount.inputValue()) === '50,00', 'the payment does not start at the debt');
        await amount.fill('0');
        await tap(button(pay, 'Ödemeyi kaydet'));
        await expectToast(page, 'Tutarı 100 veya 100,50 biçiminde yaz');
        await amount.fill('20');
        await tap(button(pay, 'Ödemeyi kaydet'));
        await pay.waitFor({ state: 'hidden' });
        await expectText(page, `Borcumuz ${money(3_000)}`, { exact: true });
        await shoot(accessibility, runner, page, viewport, '24-purchasing');
      },
      options([alerts]),
    );

    await runner.run(
      expenses,
      async () => {
        await openTab(page, 'Giderler');
        await page.getByRole('combobox', { name: 'Tür', exact: true }).selectOption('Elektrik');
        await field(page, 'Tutar (TL)').fill('0');
        await tap(button(page, 'Kaydet'));
        await expectToast(page, 'Tutarı 100 veya 100,50 biçiminde yaz');
        await field(page, 'Tutar (TL)').fill('120');
        await field(page, 'Not').fill('Aralık');
        await tap(button(page, 'Kaydet'));
        await expectText(page, `Toplam ${money(12_000)}`, { exact: true });
        await expectText(page, /· Banka · Aralık ·/);
        await shoot(accessibility, runner, page, viewport, '25-expenses');
      },
      options([recipes]),
    );

    await runner.run(
      stockplan,
      async () => {
        await openTab(page, 'Sipariş önerisi');
        await expectText(page, /^Elde 2300 ml · günde \d+/);
        await tap(button(page, 'Sipariş fişi oluştur'));
        await expectToast(page, 'Önce miktar gir');
        await tap(button(page, 'Önerileri doldur'));
        const qty = field(page, 'Süt sipariş miktarı');
        assert(Number(await qty.inputValue()) > 0, 'the suggestion filled no quantity');
        await tap(button(page, 'Sipariş fişi oluştur'));
        await expectNotice(page, 'Sipariş fişi oluştu; yazdırabilirsin');
        await expectText(page, `#1 · ${SUPPLIER}`, { exact: true });

        // The printout, read as the print dialog opens.
        await page.evaluate(() => {
          window.print = () => {
            const sheet = document.querySelector('.print-document');
            window.__printed = { html: sheet?.innerHTML ?? '', text: sheet?.textContent ?? '' };
          };
        });
        await tap(page.getByRole('button', { name: /Yazdır$/ }));
        await waitUntil(() => page.evaluate(() => window.__printed !== undefined), {
          message: 'the print dialog',
        });
        const printed = await page.evaluate(() => window.__printed);
        assert(
          printed.text.includes(`Tedarikçi: ${SUPPLIER}`) && !printed.html.includes('<b>'),
          `the printout holds ${printed.html}`,
        );
        assert(printed.text.includes('Sipariş #1'), `the printout reads ${printed.text}`);
        await waitUntil(
          () => page.evaluate(() => document.querySelector('.print-document') === null),
          { message: 'the printout to go' },
        );

        await tap(button(page, 'Teslim al'));
        const receive = dialog(page, `Teslim al · ${SUPPLIER}`);
        await field(receive, 'Süt tutarı').fill('1,2,3');
        await tap(receive.getByRole('button', { name: /^Teslim al · / }));
        await expectToast(page, 'Süt tutarı geçersiz');
        await field(receive, 'Süt tutarı').fill('100');
        await tap(button(receive, `Teslim al · ${money(10_000)}`));
        await expectNotice(page, 'Teslim alındı, stok güncellendi');
        await receive.waitFor({ state: 'hidden' });
        await expectText(page, /· Teslim alındı ·/);
        // Received on account: 30 ₺ still owed and 100 ₺ more.
        const [owed] = await moduleAction(page, 'suppliers', {});
        assert(owed.debt_kurus === 13_000, `the supplier's debt is ${owed.debt_kurus}`);
        await shoot(accessibility, runner, page, viewport, '26-stockplan');
      },
      options([purchasing]),
    );

    await runner.run(
      transfers,
      async () => {
        const shared = mkdtempSync(join(program.dataDir, '..', 'branches-'));
        const other = await start('moda');
        const second = await openApp(browser, other.url, viewport);
        try {
          await joinBranchFolder(page, 'Merkez', shared);
          // Alone in the shared folder: no branch to send to, and the page says why.
          await openTab(page, 'Şube aktarımı');
          await expectText(page, 'Bu şube: Merkez. Gönderince stok hemen düşer.', { exact: true });
          await expectText(page, NO_OTHER_BRANCH, { exact: true });
          const alone = await page
            .getByRole('combobox', { name: 'Alıcı şube', exact: true })
            .locator('option')
            .allTextContents();
          assert(alone.join('|') === 'Alıcı şube seç', `the recipients offered are ${alone}`);
          await shoot(accessibility, runner, page, viewport, '26b-transfer-alone');
          await openTab(page, 'Yedek');
          await login(second.page, ADMIN_PIN);
          await joinBranchFolder(second.page, 'Moda', shared);
          await command(second.page, 'upsert_ingredient', {
            id: null,
            name: 'Süt',
            unit: 'ml',
            stock_qty: 0,
            staff_id: null,
          });

          await openTab(page, 'Şube aktarımı');
          await expectText(page, 'Bu şube: Merkez. Gönderince stok hemen düşer.', { exact: true });
          const line = page.getByRole('combobox', { name: '1. kalem', exact: true });
          await line
            .locator('option', { hasText: /^Süt \(\d+ ml\)$/ })
            .waitFor({ state: 'attached' });
          // With the other branch's summary in the folder the explanation has gone.
          assert(
            (await page.getByText(NO_OTHER_BRANCH, { exact: true }).count()) === 0,
            'the page still says there is no other branch',
          );
          await line.selectOption({
            label: await line.locator('option', { hasText: 'Süt (' }).textContent(),
          });
          await tap(button(page, 'Gönder'));
          await expectToast(page, 'Miktar gir');
          await field(page, '1. kalem miktarı').fill('300');
          await tap(button(page, 'Gönder'));
          await expectToast(page, 'Alıcı şubeyi seç');
          await page
            .getByRole('combobox', { name: 'Alıcı şube', exact: true })
            .selectOption('Moda');
          await tap(button(page, 'Gönder'));
          await expectNotice(page, 'Moda şubesine gönderildi; orada kabul edilince stoğa girer');
          await expectText(page, '→ Moda', { exact: true });

          await openAdmin(second.page);
          await openTab(second.page, 'Şube aktarımı');
          await expectText(second.page, /^Merkez → /);
          await expectText(second.page, '300 ml Süt', { exact: true });
          await shoot(accessibility, runner, second.page, viewport, '27-transfer-incoming');
          await tap(button(second.page, 'Kabul et'));
          await expectNotice(second.page, 'Stoğa eklendi');
          await expectText(second.page, '← Merkez', { exact: true });
          assert(
            (await ingredientStock(second.page, 'Süt')) === 300,
            'the transfer did not arrive',
          );
          assert(
            second.pageErrors.length === 0,
            `the second page threw: ${second.pageErrors.join(' | ')}`,
          );
        } finally {
          await second.context.close().catch(() => {});
          await other.stop();
        }
      },
      options([stockplan]),
    );

    await runner.run(
      backup,
      async () => {
        await openTab(page, 'Yedek');
        await expectText(page, 'Bütün veriler seçtiğin yedeğin anına döner.');
        const before = (await command(page, 'list_backups', { staff_id: null })).length;
        await tap(button(page, 'Yedek Al'));
        let backups = [];
        await waitUntil(
          async () => {
            backups = await command(page, 'list_backups', { staff_id: null });
            return backups.length > before;
          },
          { message: 'the new backup' },
        );
        await page.getByText(NO_BACKUP, { exact: true }).waitFor({ state: 'hidden' });
        const newest = backups.reduce((a, b) => (b.created_at > a.created_at ? b : a));
        // A change after the backup, which the restore takes away.
        await moduleAction(page, 'save_expense', {
          category: 'Kira',
          amount_kurus: 7_500,
          method: 'BANK',
          note: 'yedekten sonra',
        });
        const entry = page.getByRole('button', { name: new RegExp(escapeRegExp(newest.name)) });
        await tap(entry);
        await expectText(page, /sonrasındaki satış, kasa ve menü değişiklikleri ekrandan kalkar\./);
        await shoot(accessibility, runner, page, viewport, '28-restore');
        await tap(button(page, 'Geri Yükle'));
        await lockHeading(page).waitFor();
        await expectNotice(page, /yedeği geri yüklendi\. Önceki hal saklandı: /);
        await login(page, ADMIN_PIN);
        // The notice lasts until another one replaces it.
        await expectNotice(page, /yedeği geri yüklendi\./);
        // It goes when tapped.
        await tap(page.getByRole('status').filter({ hasText: 'yedeği geri yüklendi' }));
        await page.getByText(/yedeği geri yüklendi/).waitFor({ state: 'hidden' });
        // The expenses as they stood at the backup: the electricity bill, not the rent after it.
        await openAdmin(page);
        await openTab(page, 'Giderler');
        await expectText(page, `Toplam ${money(12_000)}`, { exact: true });
        await expectText(page, /· Banka · Aralık ·/);
        assert(
          (await page.getByText(/yedekten sonra/).count()) === 0,
          'the expense made after the backup is still listed',
        );
      },
      options([recipes]),
    );

    await runner.run(
      customers,
      async () => {
        const cash = await command(page, 'get_cash_status', {});
        if (cash.session === null) {
          await command(page, 'open_cash_session', { opening_float_kurus: 10_000, staff_id: null });
        }
        await openAdmin(page);
        await openTab(page, 'Müşteriler');
        await tap(page.getByRole('button', { name: /Yeni$/ }));
        const form = dialog(page, 'Yeni müşteri');
        await field(form, 'Ad veya unvan').fill(CUSTOMER.name);
        await field(form, 'Telefon').fill(CUSTOMER.phone);
        await field(form, 'Doğum günü (AA-GG, örnek 04-23)').fill('04/23');
        assert(
          (await field(form, 'Doğum günü (AA-GG, örnek 04-23)').inputValue()) === '0423',
          'the birth date keeps a slash',
        );
        await field(form, 'Doğum günü (AA-GG, örnek 04-23)').fill('04-23');
        await tap(button(form, 'Kaydet'));
        await form.waitFor({ state: 'hidden' });
        await page.getByPlaceholder('Müşteri ara').fill('defne');
        const row = page.getByRole('button', { name: startsWith(CUSTOMER.name) });
        await row.waitFor();
        await row.getByText('05321112233').waitFor();

        // Charged on account through the endpoint: an order of two Espresso on the customer.
        const found = await moduleAction(page, 'customers', { search: 'defne', all: false });
        const zones = await command(page, 'get_zones_with_tables', {});
        const table = zones[0].tables[0];
        const espresso = (await command(page, 'get_menu', {}))
          .flatMap((category) => category.products)
          .find((product) => product.name === 'Espresso');
        const opened = await command(page, 'open_or_get_order', {
          table_id: table.id,
          staff_id: null,
        });
        await command(page, 'add_order_item', {
          order_id: opened.order.id,
          product_id: espresso.id,
          quantity: 2,
          note: null,
          modifier_ids: null,
        });
        await moduleAction(page, 'set_order_customer', {
          order_id: opened.order.id,
          customer_id: found[0].id,
        });
        const debt = espresso.price_kurus * 2;
        await moduleAction(page, 'pay', {
          order_id: opened.order.id,
          amount_kurus: debt,
          method: 'ACCOUNT',
        });
        await page.getByPlaceholder('Müşteri ara').fill('Defne');
        await row.getByText(`Borç ${money(debt)}`).waitFor();

        await tap(row);
        const card = dialog(page, CUSTOMER.name);
        await card.getByText(money(debt), { exact: true }).first().waitFor();
        await card.getByText('Veresiye · Adisyon').waitFor();
        await field(card, 'Tahsil edilen (TL)').fill('0');
        await tap(button(card, 'Tahsil et'));
        await expectToast(page, 'Tutarı 100 veya 100,50 biçiminde yaz');
        await tap(button(card, 'Tamamı'));
        await shoot(accessibility, runner, page, viewport, '29-customer-card');
        await tap(button(card, 'Tahsil et'));
        await expectNotice(page, `${money(debt)} tahsil edildi`);
        await card.getByText('Veresiye borcu').waitFor({ state: 'hidden' });
        const after = await moduleAction(page, 'customer_card', { id: found[0].id });
        assert(
          after.customer.debt_kurus === 0,
          `the customer still owes ${after.customer.debt_kurus}`,
        );
        await tap(button(card, 'Kapat'));
      },
      options([backup]),
    );

    await runner.run(
      gifts,
      async () => {
        await openTab(page, 'Hediye kartı');
        await expectText(page, 'Henüz hediye kartı satılmadı.', { exact: true });
        await tap(page.getByRole('button', { name: /Kart sat$/ }));
        const sale = dialog(page, 'Hediye kartı sat');
        await tap(button(sale, 'Onayla'));
        await expectToast(page, 'Tutarı 100 veya 100,50 biçiminde yaz');
        await field(sale, 'Tutar (TL)').fill('250');
        await tap(button(sale, 'Onayla'));
        await sale.waitFor({ state: 'hidden' });
        const cards = await moduleAction(page, 'gift_cards', {});
        assert(cards.length === 1 && cards[0].balance_kurus === 25_000, 'the card was not sold');
        await expectNotice(page, `Kart kodu ${cards[0].code} · bakiye ${money(25_000)}`);
        await expectText(page, money(25_000), { exact: true });
        await shoot(accessibility, runner, page, viewport, '30-gift-cards');
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      options([customers]),
    );

    await runner.run(
      care,
      async () => {
        // Today as month and day in the business's time zone.
        const today = new Intl.DateTimeFormat('en-CA', {
          timeZone: 'Europe/Istanbul',
          month: '2-digit',
          day: '2-digit',
        }).format(new Date());
        await moduleAction(page, 'save_customer', {
          name: 'Bora Kaya',
          phone: '0533 444 55 66',
          birth_date: today,
        });
        await openTab(page, 'Doğum günü ve anket');
        await expectText(
          page,
          "Ayarlar'dan doğum günü indirimi açılırsa müşteri adisyona seçilince uygulanır.",
          { exact: true },
        );
        await expectText(page, 'Bora Kaya', { exact: true });
        await expectText(page, '05334445566', { exact: true });
        await expectText(page, 'Bugün', { exact: true });
        // The guest ratings come from the guest pages' module; without it in this build the
        // page shows the core's refusal and the ratings part is left for that module's tests.
        const ratings = await moduleAction(page, 'feedback', {
          start: '2026-01-01',
          end: '2026-01-02',
        }).catch((error) => error);
        if (ratings instanceof Error) {
          assert(/bilinmeyen modül işlemi/.test(ratings.message), ratings.message);
          runner.figure(`${viewport.name}: guest ratings`, 'no feedback action in this build');
        } else {
          await expectText(page, 'Bu aralıkta değerlendirme yok.', { exact: true });
        }
        await shoot(accessibility, runner, page, viewport, '31-care');
      },
      options([customers]),
    );

    await runner.run(
      name('no serious or critical accessibility finding on the back-room pages'),
      () => accessibility.assertClean(),
      { needs: [recipes] },
    );
  } finally {
    await context.close().catch(() => {});
  }
}
