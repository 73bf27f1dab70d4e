import { describe, expect, it } from "vitest";
import {
  CHANNEL_INVALID_TEXT,
  PORTION_INVALID_TEXT,
  addComponent,
  costLine,
  newPortionRow,
  readCalories,
  salesForm,
  salesPayload,
  salesSummary,
  scaledSize,
  type ProductExtras,
} from "./productExtrasLogic";

const extras: ProductExtras = {
  product_id: 5,
  barcode: "869000",
  scale_code: "",
  is_weighed: 0,
  is_imaged: 0,
  image: "",
  portions: [{ id: 1, name: "Büyük", price_kurus: 125000, stock_pct: 150 }],
  channel_prices: { GETIR: 9550 },
};

describe("the product information section", () => {
  it.each([
    [3000, 10000, "Maliyet 30,00 ₺ · %30"],
    [3333, 10000, "Maliyet 33,33 ₺ · %33"],
    [500, 0, "Maliyet 5,00 ₺ · %0"],
    [0, 10000, "Maliyet girilmedi"],
  ])("with a cost of %i and a price of %i says %j", (cost, price, text) => {
    expect(costLine(cost, price)).toBe(text);
  });

  it.each([
    ["", null],
    [" 250 ", 250],
    ["25,5", undefined],
    ["abc", undefined],
  ])("reads the calories %j as %j", (text, value) => {
    expect(readCalories(text)).toBe(value);
  });

  it("adds a product to the set once, with one of it", () => {
    const once = addComponent([], 3, "Çay");
    expect(once).toEqual([{ product_id: 3, name: "Çay", qty: 1 }]);
    expect(addComponent(once, 3, "Çay")).toEqual(once);
  });
});

describe("the sales settings section", () => {
  it("prefills the loaded prices so that an unchanged form saves them again", () => {
    const form = salesForm(extras);
    expect(form.portions).toEqual([{ name: "Büyük", priceText: "1250,00", pctText: "150" }]);
    expect(form.channels).toEqual({ GETIR: "95,50" });
    expect(salesPayload(5, form)).toEqual({
      ok: true,
      payload: {
        product_id: 5,
        barcode: "869000",
        scale_code: "",
        is_weighed: false,
        portions: [{ name: "Büyük", price_kurus: 125000, stock_pct: 150 }],
        channel_prices: { GETIR: 9550 },
      },
    });
  });

  it("leaves a cleared channel out and reads an empty or zero share as 100", () => {
    const form = salesForm(extras);
    const sent = salesPayload(5, {
      ...form,
      channels: { GETIR: " ", TAKEAWAY: "80" },
      portions: [
        { name: " Yarım ", priceText: "45,5", pctText: "" },
        { name: "Tam", priceText: "80", pctText: "0" },
      ],
    });
    expect(sent.ok && sent.payload).toMatchObject({
      channel_prices: { TAKEAWAY: 8000 },
      portions: [
        { name: "Yarım", price_kurus: 4550, stock_pct: 100 },
        { name: "Tam", price_kurus: 8000, stock_pct: 100 },
      ],
    });
  });

  it.each([
    [
      "a portion without a name",
      { portions: [{ name: " ", priceText: "5", pctText: "50" }] },
      PORTION_INVALID_TEXT,
    ],
    [
      "a portion with a grouped price",
      { portions: [{ name: "A", priceText: "1.250", pctText: "" }] },
      PORTION_INVALID_TEXT,
    ],
    [
      "a channel price with three decimals",
      { channels: { DELIVERY: "9,505" } },
      CHANNEL_INVALID_TEXT,
    ],
  ])("refuses %s", (_, patch, text) => {
    expect(salesPayload(5, { ...salesForm(extras), ...patch })).toEqual({ ok: false, text });
  });

  it.each([
    [0, { name: "Yarım", priceText: "", pctText: "50" }],
    [1, { name: "", priceText: "", pctText: "100" }],
  ])("adds to %i rows the row %j", (count, row) => {
    expect(newPortionRow(count)).toEqual(row);
  });

  it.each([
    [{}, {}, "1 porsiyon · kanal fiyatı · barkod"],
    [
      { image: "data:image/jpeg;base64,AA" },
      { weighed: true },
      "1 porsiyon · kanal fiyatı · barkod · tartılı · fotoğraf",
    ],
    [{ barcode: "", channel_prices: {} }, { portions: [] }, "Yok"],
  ])("summarises %j with %j as %j", (loaded, form, text) => {
    const all = { ...extras, ...loaded };
    expect(salesSummary(all, { ...salesForm(all), ...form })).toBe(text);
  });
});

describe("the photo's size", () => {
  it.each([
    [4000, 3000, 640, 480],
    [3000, 4000, 480, 640],
    [500, 300, 500, 300],
    [1000, 333, 640, 213],
    [640, 640, 640, 640],
  ])("%i × %i is drawn at %i × %i", (width, height, w, h) => {
    expect(scaledSize(width, height)).toEqual({ width: w, height: h });
  });
});
