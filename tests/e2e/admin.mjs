// The administration screen in a browser against the real program: the default-PIN banner and
// "Yönetim → Personel" with a new member who then logs in with the PIN just set, a price typed
// on the product editor and seen on the order screen, a grouped price refused, a product whose
// name looks like markup shown as text, a setting saved and a fraction refused, a campaign, a
// table, a permission and a printer, and a cashier's read-only settings. What each page saved is
// read back through the command endpoint. Each viewport runs it on its own fresh program.

import { AccessibilityLog } from './lib/axe.mjs';
import { command, moduleAction } from './lib/endpoint.mjs';
import { ADMIN_PIN, CASHIER_PIN } from './lib/program.mjs';
import { readQrPicture } from './lib/qr_read.mjs';
import {
  assert,
  backToFloor,
  expectText,
  floorHeading,
  login,
  money,
  navItem,
  openApp,
  smallControls,
  showMenuPane,
  startsWith,
  tableButton,
  tap,
  waitForOrderScreen,
  waitUntil,
} from './lib/staff_app.mjs';

const BANNER = "Kurulumla gelen PIN'ler hâlâ geçerli. Yönetim → Personel'den değiştir.";
const NEW_MEMBER = { name: 'Deniz Kaya', pin: '4682' };
const OWN_NEW_PIN = '5937';
const OWN_PIN_CHANGED = "PIN'in değişti, yeni PIN ile gir";
const MARKUP_NAME = '<img src=x onerror=alert(1)>';
const PRICE_REFUSED = 'Fiyat 170 veya 170,50 biçiminde olmalı';
const NO_NETWORK_TEXT = 'QR kodlar yerel ağ adresini kullanır. Ağ bağlantısı şu an yok.';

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

/** On a touch screen, every control of the page in reach is big enough for a fingertip. */
async function fingerSized(page, viewport) {
  if (!viewport.touch) return;
  const small = await smallControls(page);
  assert(small.length === 0, `controls under 48 px: ${small.join(', ')}`);
}

async function fill(locator, text) {
  await locator.fill(text);
}

async function lockAndLogin(page, pin) {
  await tap(navItem(page, 'Kilitle'));
  await login(page, pin);
}

/** The address the pages give out: the LAN server's first address off this machine. */
async function lanAddress(page) {
  const lan = await command(page, 'get_lan_status', {});
  if (!lan.running) return undefined;
  return lan.urls.find((url) => !/\/\/(127\.|localhost|\[::1\])/.test(url))?.replace(/\/+$/, '');
}

/** A product of the catalogue by name. */
async function catalogProduct(page, name) {
  const catalog = await command(page, 'get_catalog', { staff_id: null });
  return catalog.flatMap((category) => category.products).find((p) => p.name === name);
}

/** The pixel size of a JPEG data URL, read from its start-of-frame segment. */
function jpegSize(dataUrl) {
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  for (let i = 2; i + 9 < bytes.length;) {
    if (bytes[i] !== 0xff) throw new Error(`no JPEG marker at ${i}`);
    const marker = bytes[i + 1];
    if (marker >= 0xc0 && marker <= 0xc3) {
      return { height: bytes.readUInt16BE(i + 5), width: bytes.readUInt16BE(i + 7) };
    }
    i += 2 + bytes.readUInt16BE(i + 2);
  }
  throw new Error('no JPEG frame');
}

export async function runAdmin({ runner, browser, program, viewport }) {
  const { context, page, pageErrors } = await openApp(browser, program.url, viewport);
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  const name = (text) => `${viewport.name}: ${text}`;
  // Each picture is taken once a page shows what it is about, when its controls are checked too.
  const accessibility = new AccessibilityLog();
  const shoot = async (label) => {
    await accessibility.shoot(runner, page, label);
    await fingerSized(page, viewport);
  };
  const staffCase = name('the default-PIN banner leads to Yönetim → Personel and a new member');
  try {
    await runner.run(
      staffCase,
      async () => {
        await login(page, ADMIN_PIN);
        await expectText(page, BANNER, { exact: true });
        if (viewport.width < 768) {
          // On a phone the banner is one line, cut short; a tap shows it whole.
          const banner = page.getByRole('button', { name: BANNER, exact: true });
          const cut = () =>
            banner.locator('span').evaluate((text) => text.scrollWidth > text.clientWidth);
          const folded = await banner.boundingBox();
          assert(folded.height <= 50 && (await cut()), `the folded banner is ${folded.height} px`);
          await tap(banner);
          await waitUntil(async () => (await banner.getAttribute('aria-expanded')) === 'true', {
            message: 'the banner to open',
          });
          const opened = await banner.boundingBox();
          assert(opened.height > folded.height && !(await cut()), 'the banner did not open whole');
          await shoot('00-banner-open');
          await tap(banner);
        }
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
        // The list's row, not the notice that names the member too.
        await page
          .getByRole('main')
          .getByRole('button', { name: startsWith(NEW_MEMBER.name) })
          .waitFor();
        await shoot('01-staff');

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
        await shoot('02-order-price');
        await backToFloor(page);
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
        await shoot('03-settings');

        // A device address appears once its switch is saved on, and renewing it changes its key.
        await tap(page.getByRole('switch', { name: 'Kiosk açık', exact: true }));
        await tap(page.getByRole('button', { name: 'Ayarları kaydet', exact: true }));
        await expectText(page, 'Ayarlar kaydedildi', { exact: true });
        // The notice of the save before may still be showing, and the settings are read on a
        // reader beside the save rather than after it: the save is known done once they say so.
        const savedBy = Date.now() + 5000;
        do {
          settings = await moduleAction(page, 'settings');
        } while (settings.kiosk !== true && Date.now() < savedBy);
        assert(settings.kiosk === true && settings.kiosk_key !== '', 'the kiosk got no key');
        const address = await lanAddress(page);
        const card = page.getByText(`${address}/kiosk/${settings.kiosk_key}`, { exact: true });
        if (address === undefined) {
          assert(
            (await page.getByText('Kiosk adresi', { exact: true }).count()) === 0,
            'a card without a network',
          );
        } else {
          await card.waitFor();
          await tap(page.getByRole('button', { name: 'Yenile', exact: true }).first());
          await tap(page.getByRole('button', { name: 'Eskisi çalışmaz', exact: true }));
          await expectText(page, 'Adres yenilendi', { exact: true });
          await card.waitFor({ state: 'detached' });
          const renewed = await moduleAction(page, 'settings');
          assert(renewed.kiosk_key !== settings.kiosk_key, 'the kiosk key was not renewed');
          await page.getByText(`${address}/kiosk/${renewed.kiosk_key}`, { exact: true }).waitFor();
        }
        await tap(page.getByRole('button', { name: 'Bağlantı anahtarı oluştur', exact: true }));
        await expectText(page, 'Anahtar oluşturuldu', { exact: true });
        await expectText(page, 'X-Zelvorin-Key', { exact: true });
        const keyed = await moduleAction(page, 'settings');
        await page.getByText(keyed.platform_key, { exact: true }).waitFor();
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
        // The editor with its target list, for a product and then for a category.
        const scope = editor.getByRole('group', { name: 'Kapsam' });
        for (const [chip, picture] of [
          ['Ürün', '04a-campaign-product'],
          ['Kategori', '04b-campaign-category'],
        ]) {
          await tap(scope.getByRole('button', { name: chip, exact: true }));
          await editor.getByRole('combobox', { name: chip }).waitFor();
          await shoot(picture);
        }
        await tap(scope.getByRole('button', { name: 'Tüm menü', exact: true }));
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
        await shoot('04-campaigns');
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
        await shoot('05-tables');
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
        await shoot('06-permissions');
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
        await shoot('07-printers');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a category and a modifier group with a modifier'),
      async () => {
        await openTab(page, 'Kategoriler');
        await tap(page.getByRole('button', { name: 'Yeni kategori', exact: true }));
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'Kategori adını yaz', { exact: true });
        await fill(page.getByRole('textbox', { name: 'Kategori adı', exact: true }), 'Tatlılar');
        await tap(
          page
            .getByRole('group', { name: 'Siparişin gideceği yer' })
            .getByRole('button', { name: 'Mutfak', exact: true }),
        );
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, '“Tatlılar” eklendi', { exact: true });
        const catalog = await command(page, 'get_catalog', { staff_id: null });
        const made = catalog.find((c) => c.name === 'Tatlılar');
        assert(made?.printer_target === 'KITCHEN', `the category is ${JSON.stringify(made)}`);

        await openTab(page, 'Seçenekler');
        await tap(page.getByRole('button', { name: 'Yeni grup', exact: true }));
        await fill(page.getByRole('textbox', { name: 'Grup adı', exact: true }), 'Şurup');
        await tap(page.getByRole('button', { name: 'Çoklu seçim', exact: true }));
        await tap(page.getByRole('button', { name: 'Grubu kaydet', exact: true }));
        await expectText(page, 'Grup kaydedildi', { exact: true });
        await fill(page.getByRole('textbox', { name: 'Seçenek adı', exact: true }), 'Karamel');
        const delta = page.getByRole('textbox', { name: 'Fiyat farkı (TL)', exact: true });
        await fill(delta, '5,505');
        await tap(page.getByRole('button', { name: 'Seçenek ekle', exact: true }));
        await expectText(page, 'Fiyat farkı 30 veya 30,50 biçiminde olmalı', { exact: true });
        await fill(delta, '+7,50');
        await tap(page.getByRole('button', { name: 'Seçenek ekle', exact: true }));
        await expectText(page, 'Seçenek kaydedildi', { exact: true });
        await expectText(page, '+7,50 ₺', { exact: true });
        const groups = await command(page, 'get_modifier_groups', { staff_id: null });
        const group = groups.find((g) => g.name === 'Şurup');
        assert(
          group?.is_multiple_choice === true &&
            group.modifiers.some((m) => m.name === 'Karamel' && m.price_delta_kurus === 750),
          `the group was saved as ${JSON.stringify(group)}`,
        );
        await shoot('09-modifiers');
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name("a product's information, portion and photo"),
      async () => {
        await openTab(page, 'Ürünler');
        await tap(page.getByRole('button', { name: startsWith('Latte') }));
        const panel = page.getByRole('dialog', { name: 'Ürün' });
        const info = panel.getByRole('button', { name: startsWith('Menü bilgisi ve set içeriği') });
        await tap(info);
        const calories = panel.getByRole('textbox', { name: 'Kalori (kcal)', exact: true });
        await fill(calories, '25,5');
        await tap(panel.getByRole('button', { name: 'Ek bilgileri kaydet', exact: true }));
        await expectText(page, 'Kalori tam sayı olmalı', { exact: true });
        await fill(calories, '190');
        await tap(panel.getByRole('button', { name: 'Ek bilgileri kaydet', exact: true }));
        await panel.getByRole('button', { name: 'Kaydedildi', exact: true }).waitFor();
        const latte = await catalogProduct(page, 'Latte');
        const stored = await moduleAction(page, 'product_info', { product_id: latte.id });
        assert(stored.calories === 190, `the calories are ${stored.calories}`);

        await tap(panel.getByRole('button', { name: startsWith('Porsiyon, kanal fiyatı') }));
        await tap(panel.getByRole('button', { name: 'Porsiyon ekle', exact: true }));
        await fill(panel.getByRole('textbox', { name: 'Porsiyon fiyatı', exact: true }), '95,5');
        await tap(panel.getByRole('button', { name: 'Satış ayarlarını kaydet', exact: true }));
        await expectText(page, 'Satış ayarları kaydedildi', { exact: true });
        const picture = await page.screenshot();
        await panel.locator('input[type="file"]').setInputFiles({
          name: 'latte.png',
          mimeType: 'image/png',
          buffer: picture,
        });
        await panel.getByRole('img', { name: 'Ürün fotoğrafı' }).waitFor();
        const extras = await moduleAction(page, 'product_extras', { product_id: latte.id });
        assert(
          extras.portions.length === 1 &&
            extras.portions[0].name === 'Yarım' &&
            extras.portions[0].price_kurus === 9550 &&
            extras.portions[0].stock_pct === 50,
          `the portions are ${JSON.stringify(extras.portions)}`,
        );
        const size = jpegSize(extras.image);
        const longer = Math.max(viewport.width, viewport.height);
        const expected = {
          width: Math.round((viewport.width * 640) / longer),
          height: Math.round((viewport.height * 640) / longer),
        };
        assert(
          size.width === expected.width && size.height === expected.height,
          `the photo was stored at ${size.width} × ${size.height}, not ${expected.width} × ${expected.height}`,
        );
        await shoot('10-product-sections');
        await tap(panel.getByRole('button', { name: 'Kapat', exact: true }));
        await panel.waitFor({ state: 'hidden' });
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a translation and the shared menu without a folder'),
      async () => {
        await openTab(page, 'Menü çevirisi');
        const first = page.getByRole('textbox', { name: /^Kategori · / }).first();
        await first.waitFor();
        await fill(first, 'Hot drinks');
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, '1 çeviri kaydedildi', { exact: true });
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'Değişiklik yok', { exact: true });
        const rows = await moduleAction(page, 'translations', { lang: 'en' });
        assert(
          rows.some((row) => row.kind === 'CATEGORY' && row.name === 'Hot drinks'),
          'the translation was not stored',
        );

        await openTab(page, 'Merkezden menü');
        await expectText(page, 'Klasörde yayımlanmış menü yok.', { exact: true });
        assert(
          (await page.getByRole('button', { name: 'Menüyü al', exact: true }).count()) === 0,
          '"Menüyü al" is offered without a published menu',
        );
        await tap(page.getByRole('button', { name: 'Bu menüyü yayımla', exact: true }));
        await expectText(page, "önce Ayarlar'dan ortak şube klasörünü seç", { exact: true });
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('a pay rate and a leave'),
      async () => {
        await openTab(page, 'Hakediş ve izin');
        await expectText(page, 'Hakediş', { exact: true });
        await tap(page.getByRole('button', { name: startsWith(NEW_MEMBER.name) }));
        const pay = page.getByRole('dialog', { name: NEW_MEMBER.name });
        const hourly = pay.getByRole('textbox', { name: 'Saatlik ücret (₺)', exact: true });
        await fill(hourly, '1.250');
        await tap(pay.getByRole('button', { name: 'Kaydet', exact: true }));
        await expectText(page, 'Tutar geçersiz', { exact: true });
        await fill(hourly, '125,50');
        await tap(pay.getByRole('button', { name: 'Kaydet', exact: true }));
        await pay.waitFor({ state: 'hidden' });
        await expectText(page, 'Saat 125,50 ₺', { exact: true });
        const rates = await moduleAction(page, 'pay_settings');
        const rate = rates.find((r) => r.name === NEW_MEMBER.name);
        assert(rate?.hourly_kurus === 12550, `the pay was saved as ${JSON.stringify(rate)}`);

        await tap(page.getByRole('button', { name: 'İzin ekle', exact: true }));
        const leave = page.getByRole('dialog', { name: 'İzin ekle' });
        await leave.getByRole('combobox').selectOption({ label: NEW_MEMBER.name });
        await tap(leave.getByRole('button', { name: 'Rapor', exact: true }));
        await fill(leave.getByLabel('Başlangıç', { exact: true }), '2099-03-02');
        await tap(leave.getByRole('button', { name: 'Kaydet', exact: true }));
        await leave.waitFor({ state: 'hidden' });
        await expectText(page, 'Rapor · 2099-03-02 – 2099-03-02', { exact: true });
        await shoot('11-people');
      },
      { page, needs: [staffCase] },
    );

    // The tokens come from the guest module; a build without it cannot show the codes.
    const qrCase = name('the QR codes of the tables read back from the screen');
    const qrBuilt = await moduleAction(page, 'qr_tables').then(
      () => true,
      (error) => !error.message.includes('bilinmeyen modül işlemi'),
    );
    if (!qrBuilt) runner.skip(qrCase, 'this build has no qr_tables action');
    else
      await runner.run(
        qrCase,
        async () => {
          const address = await lanAddress(page);
          await openTab(page, 'QR kodları');
          if (address === undefined) {
            await expectText(page, NO_NETWORK_TEXT, { exact: true });
            return;
          }
          const tokens = await moduleAction(page, 'qr_tables');
          const pictures = page.getByRole('img', { name: 'QR kod', exact: true });
          await waitUntil(async () => (await pictures.count()) === tokens.length, {
            message: `${tokens.length} QR codes`,
          });
          await expectText(page, "QR menü kapalı. Ayarlar'dan açmadan kodlar çalışmaz.", {
            exact: true,
          });
          const codeOf = (row) => `${address}/qr/${row.token}`;
          for (const index of [0, 1]) {
            const read = await readQrPicture(pictures.nth(index));
            assert(read === codeOf(tokens[index]), `code ${index} reads "${read}"`);
          }
          await shoot('12-qr');

          await tap(page.getByRole('button', { name: 'Kodu yenile', exact: true }).first());
          await tap(page.getByRole('button', { name: 'Eski kod çalışmaz', exact: true }));
          let renewed;
          await waitUntil(
            async () => {
              renewed = await moduleAction(page, 'qr_tables');
              return renewed[0].token !== tokens[0].token;
            },
            { message: 'the renewed token' },
          );
          assert(renewed[1].token === tokens[1].token, 'renewing one code changed another');
          await waitUntil(
            async () => (await readQrPicture(pictures.nth(0))) === codeOf(renewed[0]),
            {
              message: 'the renewed code on the screen',
            },
          );
          assert(
            (await readQrPicture(pictures.nth(1))) === codeOf(tokens[1]),
            'the second code changed on the screen',
          );

          // Printed on A4 paper (794 × 1123 CSS pixels) whatever the device's screen.
          await page.setViewportSize({ width: 794, height: 1123 });
          await page.emulateMedia({ media: 'print' });
          try {
            const sheet = page.getByText(`${tokens[0].zone_name} · Menü için okut`, {
              exact: true,
            });
            await sheet.first().waitFor();
            await expectText(page, 'Kuzey Kafe', { exact: true });
            // The sheet starts at the top of the first page, and its codes read as on the screen.
            const top = (await pictures.first().boundingBox())?.y ?? Infinity;
            assert(top < 200, `the print sheet starts ${top} px down the page`);
            const printed = await readQrPicture(pictures.first());
            assert(printed === codeOf(renewed[0]), `the printed code reads "${printed}"`);
            await shoot('13-qr-print');
          } finally {
            await page.emulateMedia({ media: 'screen' });
            await page.setViewportSize({ width: viewport.width, height: viewport.height });
          }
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
        // The device keys are not sent to a cashier: no address card, and nothing to renew.
        assert(
          (await page.getByText('Kiosk adresi', { exact: true }).count()) === 0,
          'a cashier sees the kiosk address',
        );
        const create = page.getByRole('button', { name: 'Bağlantı anahtarı oluştur', exact: true });
        assert(await create.isDisabled(), 'a cashier can create the platform key');
        await shoot('08-cashier-settings');
        assert(pageErrors.length === 0, `the page threw: ${pageErrors.join(' | ')}`);
      },
      { page, needs: [staffCase] },
    );

    // A member who gives themselves a new PIN is locked out at once, and the lock says why.
    await runner.run(
      name("a new PIN of one's own locks the page with the reason"),
      async () => {
        await lockAndLogin(page, ADMIN_PIN);
        await tap(navItem(page, 'Yönetim'));
        await openTab(page, 'Personel');
        // The member's row in the list: the name, then the role.
        const own = page
          .getByRole('main')
          .getByRole('button', { name: /^\s*Yönetici\s*Yönetici/u });
        await tap(own);
        await fill(page.getByRole('textbox', { name: 'PIN (4 hane)', exact: true }), OWN_NEW_PIN);
        await tap(page.getByRole('button', { name: 'Kaydet', exact: true }));
        await page.getByRole('heading', { name: 'PIN gir', exact: true }).waitFor();
        await page.getByRole('status').filter({ hasText: OWN_PIN_CHANGED }).waitFor();
        await shoot('14-own-pin-changed');
        // The old PIN opens nothing now, and the reason stays beside the refusal.
        for (const digit of ADMIN_PIN)
          await tap(page.getByRole('button', { name: digit, exact: true }));
        await expectText(page, 'PIN hatalı', { exact: true });
        await expectText(page, OWN_PIN_CHANGED, { exact: true });
        await login(page, OWN_NEW_PIN);
        assert(
          (await page.getByText(OWN_PIN_CHANGED, { exact: true }).count()) === 0,
          'the reason stayed after the login',
        );
        assert(
          (await navItem(page, 'Kilitle').getAttribute('title')) === 'Yönetici · Yönetici',
          'the new PIN did not log the administrator in',
        );
      },
      { page, needs: [staffCase] },
    );

    await runner.run(
      name('no serious or critical accessibility finding on the administration pages'),
      () => accessibility.assertClean(),
      { needs: [staffCase] },
    );
  } finally {
    await context.close().catch(() => {});
  }
}
