import { beforeEach, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { Category, FloorTable, LanStatus, ZoneWithTables } from "../../api/types";
import { resetStore, setState } from "../../store/core";
import type { AdminPageProps } from "./adminTabs";
import { ProductsPage } from "./ProductsPage";
import { TablesPage } from "./TablesPage";
import { QrPicture } from "./QrPicture";
import { NO_NETWORK_TEXT, QrSheet } from "./QrSheet";
import { encodeQr } from "./qr";
import { CategoriesPage } from "./CategoriesPage";
import { StaffPage } from "./StaffPage";
import { editTitle, EntryForm, ListBesideForm, ListRow } from "./ListForm";
import { Fold } from "./Fold";
import { ProductOptions } from "./ProductOptions";

const MARKUP = "<img src=x onerror=alert(1)>";

const catalog: Category[] = [
  {
    id: 1,
    name: "Sıcak <b>",
    color_hex: "#C4784A",
    printer_target: "BAR",
    sort_order: 1,
    products: [
      {
        id: 7,
        category_id: 1,
        name: MARKUP,
        price_kurus: 4550,
        vat_rate: 10,
        is_active: false,
        track_stock: true,
        stock_qty: 3,
      },
    ],
  },
];

function props(patch: Partial<AdminPageProps> = {}): AdminPageProps {
  return {
    catalog,
    onCatalogChanged: async () => {},
    staffId: 1,
    role: "ADMIN",
    zones: [],
    staffList: [],
    onStaffChanged: async () => {},
    ...patch,
  };
}

const lan = (running: boolean, urls: string[]): LanStatus => ({
  running,
  port: 8788,
  urls,
  message: null,
});

beforeEach(() => {
  resetStore(0);
  setState({ staff: { id: 1, name: "Ada", role: "ADMIN", default_pins: false }, pinLocked: false });
});

describe("the administration pages' markup", () => {
  it("writes names from data as text", () => {
    const html = renderToStaticMarkup(<ProductsPage {...props()} />);
    expect(html).not.toContain("<img");
    expect(html).toContain("&lt;img src=x onerror=alert(1)&gt;");
    expect(html).toContain("Sıcak &lt;b&gt;");
    expect(html).toContain('aria-label="&lt;img src=x onerror=alert(1)&gt; satışta"');
    expect(html).toContain("3 adet");
    expect(html).toContain("45,50 ₺");
    expect(html).toContain('class="admin-struck"');
  });

  it("sets no HTML from text in any page", () => {
    const sources = import.meta.glob<string>(["./*.ts", "./*.tsx", "!./*.test.*"], {
      query: "?raw",
      import: "default",
      eager: true,
    });
    expect(Object.keys(sources).length).toBeGreaterThan(10);
    for (const [path, text] of Object.entries(sources)) {
      expect([path, /dangerouslySetInnerHTML|\.innerHTML\b|\.outerHTML\b/.test(text)]).toEqual([
        path,
        false,
      ]);
    }
  });
});

describe("the list beside its form", () => {
  const text = (html: string) =>
    html
      .replace(/<[^>]*>/g, " ")
      .replace(/\s+/g, " ")
      .trim();

  it.each([
    [null, "Yeni ürün", "Yeni ürün"],
    [{ name: "Çay" }, "Yeni ürün", "Çay · düzenle"],
    [{ name: "<b>" }, "Yeni personel", "<b> · düzenle"],
  ])("the title for %j is %s", (selected, newLabel, title) => {
    expect(editTitle(selected, newLabel)).toBe(title);
  });

  it("puts the new button over the list and the form with its save button beside it", () => {
    const html = renderToStaticMarkup(
      <ListBesideForm newLabel="Yeni grup" onNew={() => undefined} list={<p>liste</p>}>
        <EntryForm title="Yeni grup" onSubmit={() => undefined} saving>
          <p>alanlar</p>
        </EntryForm>
      </ListBesideForm>,
    );
    expect(html).toBe(
      '<div class="admin-columns"><div class="admin-list">' +
        '<button type="button" class="btn primary">Yeni grup</button><p>liste</p></div>' +
        '<form class="card admin-form"><h3 class="admin-form-title">Yeni grup</h3><p>alanlar</p>' +
        '<button type="submit" class="btn primary" disabled="">Kaydet</button></form></div>',
    );
  });

  it.each([
    [true, 'class="admin-row-button on"'],
    [false, 'class="admin-row-button"'],
  ])("a row chosen %s shows %s", (on, attribute) => {
    const html = renderToStaticMarkup(
      <ListRow on={on} onClick={() => undefined}>
        Ada
      </ListRow>,
    );
    expect(html).toBe(`<button type="button" ${attribute}>Ada</button>`);
  });

  it("the categories page lists each category and opens on a new one", () => {
    const html = renderToStaticMarkup(<CategoriesPage {...props()} />);
    expect(
      text(html).startsWith("Yeni kategori Sıcak &lt;b&gt; 1 ürün Yeni kategori Kategori adı"),
    ).toBe(true);
    expect(html).toContain('<div class="field-wrap"><span class="field-label">Renk</span>');
    expect(html).toContain('role="group" aria-label="Siparişin gideceği yer"');
    expect(html).toMatch(
      /<button type="submit" class="btn primary">Kaydet<\/button><\/form><\/div>$/,
    );
  });

  it("the staff page lists each member with the state of the account", () => {
    const staffList = [
      { id: 1, name: "Ada", role: "ADMIN", is_active: true },
      { id: 2, name: "Can", role: "WAITER", is_active: false },
    ] as AdminPageProps["staffList"];
    const html = renderToStaticMarkup(<StaffPage {...props({ staffList })} />);
    expect(
      text(html).startsWith("Yeni personel Ada Yönetici Aktif Can Garson Pasif Yeni personel"),
    ).toBe(true);
    expect(html.match(/class="admin-row-button"/g)).toHaveLength(2);
    expect(html).toContain('role="group" aria-label="Görevi"');
  });

  it("a fold starts closed, showing its title and summary but not its body", () => {
    const html = renderToStaticMarkup(
      <Fold title="Menü bilgisi" summary="maliyet yok">
        <p>gövde</p>
      </Fold>,
    );
    expect(html).toBe(
      '<section class="admin-fold"><button type="button" class="admin-fold-head" aria-expanded="false">' +
        '<span>Menü bilgisi</span><span class="muted">maliyet yok</span></button></section>',
    );
  });
});

describe("the products as a select's options", () => {
  const two: Category[] = [
    {
      ...catalog[0],
      id: 1,
      name: "Sıcak",
      products: [
        { ...catalog[0].products[0], id: 7, name: "Çay" },
        { ...catalog[0].products[0], id: 8, name: "Kahve" },
      ],
    },
    {
      ...catalog[0],
      id: 2,
      name: "Soğuk",
      products: [{ ...catalog[0].products[0], id: 9, name: "Ayran" }],
    },
  ];
  const groups = (html: string) =>
    [...html.matchAll(/<optgroup label="([^"]*)">(.*?)<\/optgroup>/g)].map(([, label, inner]) => [
      label,
      [...inner.matchAll(/<option value="(\d+)">([^<]*)<\/option>/g)].map(
        ([, id, name]) => `${id} ${name}`,
      ),
    ]);

  it.each([
    [
      undefined,
      [
        ["Sıcak", ["7 Çay", "8 Kahve"]],
        ["Soğuk", ["9 Ayran"]],
      ],
    ],
    [
      8,
      [
        ["Sıcak", ["7 Çay"]],
        ["Soğuk", ["9 Ayran"]],
      ],
    ],
    [
      9,
      [
        ["Sıcak", ["7 Çay", "8 Kahve"]],
        ["Soğuk", []],
      ],
    ],
  ])("leaving out %s, groups each product under its category", (except, expected) => {
    const html = renderToStaticMarkup(
      <select>
        <ProductOptions catalog={two} except={except} />
      </select>,
    );
    expect(groups(html)).toEqual(expected);
  });
});

describe("the tables page", () => {
  it("offers deleting only an empty table", () => {
    const table = (id: number, status: FloorTable["status"]): FloorTable => ({
      id,
      zone_id: 1,
      name: `Masa ${id}`,
      capacity: 2 + id,
      status,
      pos_x: 0,
      pos_y: 0,
      open_order_id: null,
      open_total_kurus: null,
      open_paid_kurus: null,
      open_remaining_kurus: null,
      opened_at: null,
      open_duration_secs: null,
    });
    const zones: ZoneWithTables[] = [
      { id: 1, name: "Salon", sort_order: 1, tables: [table(1, "EMPTY"), table(2, "OCCUPIED")] },
      { id: 2, name: "Bahçe", sort_order: 2, tables: [] },
    ];
    const html = renderToStaticMarkup(<TablesPage {...props({ zones })} />);
    expect(html).toContain("3 kişilik · Boş");
    expect(html).toContain("4 kişilik · Dolu");
    const buttons = [...html.matchAll(/<button([^>]*)>Masayı sil<\/button>/g)].map(
      ([, attributes]) => attributes.includes("disabled"),
    );
    expect(buttons).toEqual([false, true]);
    // The first zone is chosen at entry, with four seats.
    expect(html).toMatch(/aria-pressed="true"[^>]*>Salon</);
    expect(html).toMatch(/aria-pressed="true"[^>]*>4</);
  });
});

describe("the QR codes tab", () => {
  it.each([
    ["with the LAN server off", lan(false, ["http://192.168.1.20:8788"])],
    ["with only loopback addresses", lan(true, ["http://127.0.0.1:8788", "http://localhost:8788"])],
  ])("shows only the no-network card %s", (_, status) => {
    setState({ lan: status });
    const html = renderToStaticMarkup(<QrSheet {...props()} />);
    expect(html).toContain(NO_NETWORK_TEXT);
    expect(html).not.toContain("Hepsini yazdır");
  });

  it("draws a code as a white square with its dark modules", () => {
    const text = "http://192.168.1.20:8788/qr/0123456789abcdef0123456789abcdef";
    const html = renderToStaticMarkup(<QrPicture text={text} />);
    const side = encodeQr(text).length + 8;
    expect(html).toContain(`viewBox="0 0 ${side} ${side}"`);
    expect(html).toContain('aria-label="QR kod"');
    expect(html).toContain('shape-rendering="crispEdges"');
    expect(html).toContain(`<rect width="${side}" height="${side}" fill="#fff"></rect>`);
    expect(html).toContain('fill="#000"');
  });

  it("shows the failure in place of a code too long to encode", () => {
    expect(renderToStaticMarkup(<QrPicture text={"x".repeat(107)} />)).toContain(
      "QR adresi çok uzun",
    );
  });
});
