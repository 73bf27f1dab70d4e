// The administration screen in a browser against the real program: the default-PIN banner and
// "Yönetim → Personel" with a new member who then logs in with the PIN just set, a price typed
// on the product editor and seen on the order screen, a grouped price refused, a product whose
// name looks like markup shown as text, a setting saved and a fraction refused, a campaign, a
// table, a permission and a printer, and a cashier's read-only settings. What each page saved is
// read back through the command endpoint. Each viewport runs it on its own fresh program.

import { ADMIN_PIN, CASHIER_PIN } from './lib/program.mjs';
import {
  assert,
  expectText,
  floorHeading,
  login,
  money,
  navItem,
  openApp,
  showMenuPane,
  startsWith,
  tableButton,
  tap,
  waitForOrderScreen,
  waitUntil,
} from './lib/staff_app.mjs';

const BANNER = "Kurulumla gelen PIN'ler hâlâ geçerli. Yönetim → Personel'den değiştir.";
const NEW_MEMBER = { name: 'Deniz Kaya', pin: '4682' };
const MARKUP_NAME = '<img src=x onerror=alert(1)>';
const PRICE_REFUSED = 'Fiyat 170 veya 170,50 biçiminde olmalı';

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

function moduleAction(page, action, payload = {}) {
  return command(page, 'module', { action, payload, staff_id: null, manager_pin: null });
}

const adminTab = (page, label) =>
  page
    .getByRole('navigation', { name: 'Yönetim sekmeleri' })
    .getByRole('button', { name: label, exact: true });

async function openTab(page, label) {
  await tap(adminTab(page, label));
  await waitUntil(
    async () => (await adminTab(page, label).getAttribute('aria-current')) === 'page',
    {
      message: `the tab "${label}" to be current`,
    },
  );
}

async function fill(locator, text) {
  await locator.fill(text);
}

async function lockAndLogin(page, pin) {
  await tap(navItem(page, 'Kilitle'));
  await login(page, pin);
}

/** A product of the catalogue by name. */
async function catalogProduct(page, name) {
  const catalog = await command(page, 'get_catalog', { staff_id: null });
  return catalog.flatMap((category) => category.products).find((p) => p.name === name);
}

export async function runAdmin({ runner, browser, program, viewport }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  const name = (text) => `${viewport.name}: ${text}`;
  const staffCase = name('the default-PIN banner leads to Yönetim → Personel and a new member');
  try {
    await runner.run(
      staffCase,
      async () => {
        await login(page, ADMIN_PIN);
        await expectText(page, BANNER, { exact: true });
        await tap(navItem(page, 'Yönetim'));
        await adminTab(page, 'Ürünler').waitFor();
        await openTab(page, 'Personel');
        await tap(page.getByRole('button', { name: 'Yeni personel', exact: true }));
        await fill(page.getByRole('textbox', { name: 'Ad soyad', exact: true }), NEW_MEMBER.name);
        const pin = page.getByRole('textbox', { name: 'PIN (4 hane)', exact: true });
        await fill(pin, '12a');
        assert((await pin.inputValue()) === '12', `the PIN field took "${await pin.inputValue()}"`);
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'PIN 4 haneli sayı olmalı', { exact: true });
        await fill(pin, NEW_MEMBER.pin);
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, `${NEW_MEMBER.name} eklendi`, { exact: true });
        await page.getByRole('button', { name: startsWith(NEW_MEMBER.name) }).waitFor();
        await runner.shoot(page, '01-staff');

        await lockAndLogin(page, NEW_MEMBER.pin);
        const lock = navItem(page, 'Kilitle');
        assert(
          (await lock.getAttribute('title')) === `${NEW_MEMBER.name} · Garson`,
          `logged in as ${await lock.getAttribute('title')}`,
        );
        assert((await navItem(page, 'Yönetim').count()) === 0, 'the new waiter sees "Yönetim"');
        await lockAndLogin(page, ADMIN_PIN);
      },
      { page, timeoutMs: 60_000 },
    );

    await runner.run(
      name('a price saved as typed, a grouped price refused, and seen on the order screen'),
      async () => {
        await tap(navItem(page, 'Yönetim'));
        await openTab(page, 'Ürünler');
        await tap(page.getByRole('button', { name: startsWith('Latte') }));
        const panel = page.getByRole('dialog', { name: 'Ürün' });
        await panel.getByRole('heading', { name: 'Ürünü düzenle', exact: true }).waitFor();
        const price = panel.getByRole('textbox', { name: 'Fiyat (TL)', exact: true });
        await fill(price, '1.234,50');
        await tap(panel.getByRole('button', { name: 'Kaydet', exact: true }));
        await panel.getByText(PRICE_REFUSED, { exact: true }).waitFor();
        assert(
          (await catalogProduct(page, 'Latte')).price_kurus !== 123450,
          'the grouped price was saved',
        );
        await fill(price, '170,5');
        await tap(panel.getByRole('button', { name: 'Kaydet', exact: true }));
        await panel.waitFor({ state: 'hidden' });
        const saved = await catalogProduct(page, 'Latte');
        assert(saved.price_kurus === 17050, `Latte costs ${saved.price_kurus} kuruş, not 17050`);
        await page
          .getByRole('button', { name: startsWith('Latte') })
          .getByText(money(17050))
          .waitFor();

        await tap(navItem(page, 'Salon'));
        await floorHeading(page).waitFor();
        const zones = await command(page, 'get_zones_with_tables', {});
        const table = zones[0].tables.find((t) => t.status === 'EMPTY');
        await tap(tableButton(page, table.name));
        await waitForOrderScreen(page);
        await showMenuPane(page);
        const menu = page.getByRole('region', { name: 'Menü', exact: true });
        const categories = await command(page, 'get_menu', {});
        const home = categories.find((c) => c.products.some((p) => p.name === 'Latte'));
        await tap(
          menu.getByRole('group', { name: 'Kategoriler' }).getByRole('button', { name: home.name }),
        );
        await menu.getByText(money(17050), { exact: true }).first().waitFor();
        await runner.shoot(page, '02-order-price');
        await tap(
          page
            .getByRole('button', { name: 'Salona dön', exact: true })
            .filter({ visible: true })
            .first(),
        );
        await floorHeading(page).waitFor();
      },
      { page, needs: [staffCase], timeoutMs: 60_000 },
    );

    await runner.run(
      name('a product whose name looks like markup shows as text'),
      async () => {
        await tap(navItem(page, 'Yönetim'));
        await openTab(page, 'Ürünler');
        await tap(page.getByRole('button', { name: 'Yeni ürün', exact: true }));
        const panel = page.getByRole('dialog', { name: 'Ürün' });
        await fill(panel.getByRole('textbox', { name: 'Ürün adı', exact: true }), MARKUP_NAME);
        await fill(panel.getByRole('textbox', { name: 'Fiyat (TL)', exact: true }), '45');
        await tap(panel.getByRole('button', { name: 'Kaydet', exact: true }));
        await panel.waitFor({ state: 'hidden' });
        await page.getByRole('main').getByText(MARKUP_NAME, { exact: true }).waitFor();
        const images = await page.locator('main img[src="x"]').count();
        assert(images === 0, 'the name became an image element');
        assert(dialogs.length === 0, `the page opened a dialog: ${dialogs.join(' | ')}`);
        const made = await catalogProduct(page, MARKUP_NAME);
        assert(made?.price_kurus === 4500, `the product was saved as ${JSON.stringify(made)}`);
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a setting saved, a fraction refused'),
      async () => {
        await openTab(page, 'Ayarlar');
        const points = page.getByRole('textbox', { name: 'Puan oranı (%)', exact: true });
        await fill(points, '12,5');
        await tap(page.getByRole('button', { name: 'Ayarları kaydet', exact: true }));
        await expectText(page, '“Puan oranı (%)” tam sayı olmalı', { exact: true });
        let settings = await moduleAction(page, 'settings');
        assert(settings.points_percent === 0, `points_percent became ${settings.points_percent}`);
        await fill(points, '7');
        await fill(page.getByRole('textbox', { name: 'İşletme adı', exact: true }), 'Kuzey Kafe');
        await tap(page.getByRole('button', { name: 'Ayarları kaydet', exact: true }));
        await expectText(page, 'Ayarlar kaydedildi', { exact: true });
        settings = await moduleAction(page, 'settings');
        assert(
          settings.points_percent === 7 && settings.business_name === 'Kuzey Kafe',
          `the settings hold ${settings.points_percent} and "${settings.business_name}"`,
        );
        await runner.shoot(page, '03-settings');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a campaign'),
      async () => {
        await openTab(page, 'Kampanyalar');
        await tap(page.getByRole('button', { name: 'Yeni kampanya', exact: true }));
        const editor = page.getByRole('dialog', { name: 'Yeni kampanya' });
        await fill(
          editor.getByRole('textbox', { name: 'Kampanya adı', exact: true }),
          'İkindi kahvesi',
        );
        await fill(editor.getByRole('textbox', { name: 'İndirim (%)', exact: true }), '20');
        await fill(
          editor.getByRole('textbox', { name: 'En az adisyon tutarı (TL)', exact: true }),
          '500,505',
        );
        await tap(editor.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'En az tutar 500 veya 500,50 biçiminde olmalı', { exact: true });
        await fill(
          editor.getByRole('textbox', { name: 'En az adisyon tutarı (TL)', exact: true }),
          '',
        );
        await tap(editor.getByRole('button', { name: 'Kaydet', exact: true }));
        await editor.waitFor({ state: 'hidden' });
        await expectText(page, '%20 indirim · tüm menü · her gün', { exact: true });
        const rows = await moduleAction(page, 'campaigns');
        const saved = rows.find((row) => row.name === 'İkindi kahvesi');
        assert(
          saved?.percent === 20 && saved.end_minute === 1440 && saved.days_mask === 127,
          `the campaign was saved as ${JSON.stringify(saved)}`,
        );
        await runner.shoot(page, '04-campaigns');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a table'),
      async () => {
        await openTab(page, 'Masalar');
        await fill(page.getByRole('textbox', { name: 'Masa adı', exact: true }), 'Bahçe 9');
        await tap(page.getByRole('button', { name: '6', exact: true }));
        await tap(page.getByRole('button', { name: 'Masa ekle', exact: true }));
        await expectText(page, 'Bahçe 9', { exact: true });
        await expectText(page, '6 kişilik · Boş', { exact: true });
        const zones = await command(page, 'get_zones_with_tables', {});
        const made = zones.flatMap((zone) => zone.tables).find((t) => t.name === 'Bahçe 9');
        assert(made?.capacity === 6, `the table was saved as ${JSON.stringify(made)}`);
        await runner.shoot(page, '05-tables');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a permission'),
      async () => {
        await openTab(page, 'Yetkiler');
        const box = page.getByRole('checkbox', { name: 'Raporları görme · Kasiyer', exact: true });
        const before = await box.isChecked();
        await tap(box);
        const refund = page.getByRole('checkbox', {
          name: "İade ve ödeme düzeltme (PIN'siz, yalnız kasiyer) · Garson",
          exact: true,
        });
        assert(await refund.isDisabled(), "the waiter's refund box is enabled");
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'Yetkiler kaydedildi', { exact: true });
        const rows = await moduleAction(page, 'permissions');
        const reports = rows.find((row) => row.key === 'reports');
        assert(
          reports.roles.includes('CASHIER') === !before,
          `the reports grant holds ${JSON.stringify(reports.roles)}`,
        );
        await runner.shoot(page, '06-permissions');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a printer'),
      async () => {
        await openTab(page, 'Yazıcılar');
        const host = page.getByRole('textbox', { name: 'Yazıcı adresi', exact: true }).first();
        const port = page.getByRole('textbox', { name: 'Port', exact: true }).first();
        const save = page.getByRole('button', { name: 'Kaydet', exact: true }).first();
        await host.waitFor();
        // A port that is not a number is sent as 0, which the core refuses.
        await fill(port, '91a0');
        await tap(save);
        await expectText(page, 'yazıcı portu geçersiz', { exact: true });
        await fill(host, 'spool');
        await fill(port, '9101');
        await tap(save);
        await expectText(page, 'Yazıcı ayarı kaydedildi', { exact: true });
        const printers = await command(page, 'get_printers', { staff_id: null });
        const first = printers[0];
        assert(
          first.host === 'spool' && first.port === 9101,
          `the printer was saved as ${JSON.stringify(first)}`,
        );
        await tap(page.getByRole('button', { name: 'Dene', exact: true }).first());
        await expectText(page, 'Son fişler', { exact: true });
        await waitUntil(
          async () => (await command(page, 'get_print_jobs', { limit: 12 })).length > 0,
          {
            message: 'the test job',
          },
        );
        await runner.shoot(page, '07-printers');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a cashier sees the settings read-only and no staff tab'),
      async () => {
        await lockAndLogin(page, CASHIER_PIN);
        await tap(navItem(page, 'Yönetim'));
        await adminTab(page, 'Ürünler').waitFor();
        assert((await adminTab(page, 'Personel').count()) === 0, 'a cashier sees "Personel"');
        await openTab(page, 'Ayarlar');
        await expectText(page, 'Ayarları yalnız yönetici değiştirir.', { exact: true });
        const save = page.getByRole('button', { name: 'Ayarları kaydet', exact: true });
        assert(await save.isDisabled(), 'a cashier can press "Ayarları kaydet"');
        const points = page.getByRole('textbox', { name: 'Puan oranı (%)', exact: true });
        assert((await points.inputValue()) === '7', 'the cashier does not see the saved value');
        assert(await points.isDisabled(), 'a cashier can edit the settings');
        await runner.shoot(page, '08-cashier-settings');
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [staffCase] },
    );
  } finally {
    await context.close().catch(() => {});
  }
}
