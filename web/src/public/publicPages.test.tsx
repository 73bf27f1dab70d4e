import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { GuestBasketLines, GuestMenuList, GuestProductDialog, LanguageChips } from "./guestParts";
import type { GuestMenu, GuestProduct } from "./guestLogic";

const PLANTED = '<img src=x onerror="alert(1)">';

const product = (over: Partial<GuestProduct>): GuestProduct => ({
  id: 1,
  name: "Latte",
  description: "",
  price_kurus: 17000,
  is_weighed: false,
  is_sold_out: false,
  is_imaged: false,
  calories: null,
  allergens: "",
  portions: [],
  ...over,
});

const menu: GuestMenu = {
  business_name: "Kahve",
  table_name: "Masa 1",
  ordering: true,
  feedback: true,
  languages: [],
  categories: [
    {
      id: 7,
      name: "Sıcak",
      color_hex: "#C4784A",
      groups: [],
      products: [
        product({
          id: 1,
          name: PLANTED,
          description: PLANTED,
          allergens: PLANTED,
          is_imaged: true,
        }),
        product({ id: 2, name: "Dondurma", is_weighed: true }),
        product({ id: 3, name: "Kek", is_sold_out: true }),
      ],
    },
  ],
};

const buttonsIn = (html: string) => [...html.matchAll(/<button[^>]*>/g)].length;

describe("the guest pages' texts", () => {
  it("render names, descriptions and allergens of the menu as text only", () => {
    for (const large of [false, true]) {
      const html = renderToStaticMarkup(
        <GuestMenuList menu={menu} language="tr" ordering large={large} onPick={() => {}} />,
      );
      expect(html).not.toContain("<img src=x");
      expect(html).toContain("&lt;img src=x onerror=");
    }
  });

  it("render a basket line's names as text only", () => {
    const html = renderToStaticMarkup(
      <GuestBasketLines
        lines={[
          {
            product: product({ name: PLANTED }),
            portion: { id: 1, name: PLANTED, price_kurus: 100 },
            quantity: 1,
            modifiers: [{ id: 1, name: PLANTED, price_delta_kurus: 0 }],
          },
        ]}
        language="tr"
        onRemove={() => {}}
      />,
    );
    expect(html).not.toContain("<img src=x");
  });
});

describe("the small menu list", () => {
  it("makes only products on sale and not weighed tappable, and only while ordering", () => {
    const open = renderToStaticMarkup(
      <GuestMenuList menu={menu} language="tr" ordering large={false} onPick={() => {}} />,
    );
    expect(buttonsIn(open)).toBe(1);
    expect(open).toContain("Tartılı ürün için personele sor");
    expect(open).toContain("170,00 ₺ / kg");
    expect(open).toContain("Tükendi");
    expect(open).toContain('href="#k7"');
    expect(open).toContain('id="k7"');
    expect(open).toContain('src="/api/img/1"');
    const closed = renderToStaticMarkup(
      <GuestMenuList menu={menu} language="tr" ordering={false} large={false} onPick={() => {}} />,
    );
    expect(buttonsIn(closed)).toBe(0);
    expect(closed).not.toContain("Tartılı ürün için personele sor");
  });
});

describe("the language chips", () => {
  it("show nothing for a menu without translations and Turkish first otherwise", () => {
    expect(
      renderToStaticMarkup(<LanguageChips language="en" languages={[]} onPick={() => {}} />),
    ).toBe("");
    const html = renderToStaticMarkup(
      <LanguageChips language="ar" languages={["en", "ar"]} onPick={() => {}} />,
    );
    expect([...html.matchAll(/>([^<]+)<\/button>/g)].map((m) => m[1])).toEqual([
      "Türkçe",
      "English",
      "العربية",
    ]);
    expect(html).toContain('aria-label="Dil"');
    expect(html).toMatch(/aria-pressed="true"[^>]*>العربية/);
  });
});

describe("the product dialog", () => {
  it("opens with the full portion chosen, the quantity at 1 and a required group blocking the add", () => {
    const html = renderToStaticMarkup(
      <GuestProductDialog
        product={product({ portions: [{ id: 4, name: "Büyük", price_kurus: 20000 }] })}
        groups={[
          {
            id: 2,
            name: "Süt",
            is_required: true,
            is_multiple_choice: false,
            modifiers: [{ id: 5, name: "Yulaf", price_delta_kurus: 3000 }],
          },
        ]}
        language="tr"
        onClose={() => {}}
        onAdd={() => {}}
      />,
    );
    expect(html).toMatch(/aria-pressed="true"[^>]*>Tam</);
    expect(html).toContain("Büyük · 200,00 ₺");
    expect(html).toContain("Süt · seçim gerekli");
    expect(html).toMatch(/<button[^>]*disabled=""[^>]*>Süt seç<\/button>/);
    expect(html).toMatch(/aria-label="-" disabled=""/);
  });
});
