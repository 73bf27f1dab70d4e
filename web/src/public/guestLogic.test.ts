import { describe, expect, it } from "vitest";
import {
  addButton,
  basketCount,
  basketLineTitle,
  basketTotal,
  canPick,
  cartButtonLabel,
  chooseLanguage,
  clampQuantity,
  groupHeading,
  infoLine,
  menuAddress,
  modifierChipLabel,
  offeredLanguages,
  priceText,
  readStoredLanguage,
  sendLabel,
  sentLines,
  storeLanguage,
  textDirection,
  toggleModifier,
  unitPrice,
  withLine,
  withoutLine,
  type BasketLine,
  type GuestGroup,
  type GuestProduct,
} from "./guestLogic";

const latte: GuestProduct = {
  id: 3,
  name: "Latte",
  description: "Sütlü",
  price_kurus: 17000,
  is_weighed: false,
  is_sold_out: false,
  is_imaged: false,
  calories: null,
  allergens: "",
  portions: [{ id: 9, name: "Büyük", price_kurus: 20000 }],
};
const milk: GuestGroup = {
  id: 2,
  name: "Süt",
  is_required: true,
  is_multiple_choice: false,
  modifiers: [
    { id: 21, name: "Yulaf Sütü", price_delta_kurus: 3000 },
    { id: 22, name: "Laktozsuz Süt", price_delta_kurus: 1550 },
  ],
};
const extras: GuestGroup = {
  id: 3,
  name: "Ekstralar",
  is_required: false,
  is_multiple_choice: true,
  modifiers: [
    { id: 31, name: "Ekstra Shot", price_delta_kurus: 3500 },
    { id: 32, name: "Şekersiz", price_delta_kurus: 0 },
    { id: 33, name: "İndirimli", price_delta_kurus: -500 },
  ],
};
const line = (over: Partial<BasketLine> = {}): BasketLine => ({
  product: latte,
  portion: null,
  quantity: 1,
  modifiers: [],
  ...over,
});

describe("the language a guest page opens in", () => {
  it.each([
    ["nothing stored, an Arabic browser", null, "ar-EG", "ar"],
    ["nothing stored, a French browser", null, "fr-FR", "tr"],
    ["a stored de over an English browser", "de", "en-US", "de"],
    ["a stored fr is ignored", "fr", "ru-RU", "ru"],
    ["an upper-case browser code", null, "EN", "en"],
    ["no browser language", null, undefined, "tr"],
  ])("%s", (_, stored, browser, expected) => {
    expect(chooseLanguage(stored, browser)).toBe(expected);
  });

  it("reads Arabic right to left and every other language left to right", () => {
    expect(textDirection("ar")).toBe("rtl");
    expect(["tr", "en", "de", "ru"].map((l) => textDirection(l as "tr"))).toEqual([
      "ltr",
      "ltr",
      "ltr",
      "ltr",
    ]);
  });

  it("treats storage that throws as nothing stored", () => {
    const throwing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readStoredLanguage(throwing)).toBeNull();
    expect(() => storeLanguage(throwing, "de")).not.toThrow();
    const kept = new Map<string, string>();
    storeLanguage({ setItem: (k, v) => kept.set(k, v) }, "ru");
    expect(readStoredLanguage({ getItem: (k) => kept.get(k) ?? null })).toBe("ru");
  });

  it("asks for a language only when it is not Turkish", () => {
    expect(menuAddress("/api/qr/ab", "tr")).toBe("/api/qr/ab");
    expect(menuAddress("/api/qr/ab", "en")).toBe("/api/qr/ab?lang=en");
  });

  it.each([
    [[], []],
    [
      ["en", "ar"],
      ["tr", "en", "ar"],
    ],
    [
      ["de", "xx", "tr"],
      ["tr", "de"],
    ],
  ])("offers chips %j as %j", (languages, chips) => {
    expect(offeredLanguages(languages)).toEqual(chips);
  });
});

describe("the basket", () => {
  it("prices a line from its portion or the product, plus its modifiers, times its quantity", () => {
    const lines = [
      line({ quantity: 2, modifiers: [milk.modifiers[0]] }),
      line({ portion: latte.portions[0], modifiers: [extras.modifiers[0], extras.modifiers[2]] }),
    ];
    expect(unitPrice(latte, null, [])).toBe(17000);
    expect(basketTotal(lines)).toBe(2 * 20000 + (20000 + 3500 - 500));
    expect(basketCount(lines)).toBe(3);
    expect(sentLines(lines)).toEqual([
      { product_id: 3, quantity: 2, portion_id: null, modifier_ids: [21] },
      { product_id: 3, quantity: 1, portion_id: 9, modifier_ids: [31, 33] },
    ]);
  });

  it("never merges two additions of the same choice and removes by position", () => {
    const twice = withLine(withLine([], line()), line());
    expect(twice).toHaveLength(2);
    const three = withLine(twice, line({ quantity: 5 }));
    expect(withoutLine(three, 1).map((l) => l.quantity)).toEqual([1, 5]);
  });

  it.each([
    [0, 1],
    [1, 1],
    [20, 20],
    [21, 20],
    [7.6, 7],
  ])("keeps the quantity %d at %d", (asked, kept) => {
    expect(clampQuantity(asked)).toBe(kept);
  });

  it("labels the basket's buttons in the guest's language", () => {
    const lines = [line({ quantity: 2 })];
    expect(cartButtonLabel(lines, "tr")).toBe("Sepet · 2 ürün");
    expect(sendLabel(lines, "en")).toBe("Send order · 340,00 ₺");
    expect(basketLineTitle(line({ portion: latte.portions[0], quantity: 3 }))).toBe(
      "3× Latte · Büyük",
    );
  });
});

describe("the product dialog's choices", () => {
  it("replaces the earlier choice of a single-choice group and takes back a chosen chip", () => {
    let chosen = toggleModifier([], milk, milk.modifiers[0]);
    chosen = toggleModifier(chosen, extras, extras.modifiers[0]);
    chosen = toggleModifier(chosen, milk, milk.modifiers[1]);
    expect(chosen.map((m) => m.id)).toEqual([31, 22]);
    chosen = toggleModifier(chosen, extras, extras.modifiers[1]);
    expect(chosen.map((m) => m.id)).toEqual([31, 22, 32]);
    chosen = toggleModifier(chosen, extras, extras.modifiers[0]);
    expect(chosen.map((m) => m.id)).toEqual([22, 32]);
  });

  it("keeps the add button disabled with the first unchosen required group's name", () => {
    const second: GuestGroup = { ...milk, id: 4, name: "Boyut", modifiers: [] };
    expect(addButton([extras, milk, second], line(), "tr")).toEqual({
      label: "Süt seç",
      disabled: true,
    });
    expect(addButton([milk], line(), "de").label).toBe("Süt wählen");
    expect(
      addButton([milk, extras], line({ modifiers: [milk.modifiers[1]], quantity: 2 }), "tr"),
    ).toEqual({
      label: "Sepete ekle · 371,00 ₺",
      disabled: false,
    });
  });

  it.each([
    [extras.modifiers[0], "Ekstra Shot +35 ₺"],
    [milk.modifiers[1], "Laktozsuz Süt +15,50 ₺"],
    [extras.modifiers[1], "Şekersiz"],
    [extras.modifiers[2], "İndirimli \u22125 ₺"],
  ])("labels the chip of %j as %s", (modifier, label) => {
    expect(modifierChipLabel(modifier)).toBe(label);
  });

  it("marks a required group in its heading", () => {
    expect(groupHeading(milk, "tr")).toBe("Süt · seçim gerekli");
    expect(groupHeading(extras, "tr")).toBe("Ekstralar");
  });
});

describe("a menu row", () => {
  it.each<[string, Partial<GuestProduct>, boolean, string, boolean]>([
    ["on sale", {}, true, "170,00 ₺", true],
    ["sold out", { is_sold_out: true }, true, "Tükendi", false],
    ["weighed", { is_weighed: true }, true, "170,00 ₺ / kg", false],
    ["while ordering is off", {}, false, "170,00 ₺", false],
  ])("%s", (_, over, ordering, price, pickable) => {
    const product = { ...latte, ...over };
    expect(priceText(product, "tr")).toBe(price);
    expect(canPick(product, ordering)).toBe(pickable);
  });

  it("joins calories (0 as well) and allergens", () => {
    expect(infoLine({ ...latte, calories: 0, allergens: "süt" }, "tr")).toBe(
      "0 kcal · İçerir: süt",
    );
    expect(infoLine({ ...latte, allergens: "milk" }, "en")).toBe("Contains: milk");
    expect(infoLine(latte, "tr")).toBe("");
  });
});
