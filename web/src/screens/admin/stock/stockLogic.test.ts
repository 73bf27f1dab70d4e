import { describe, expect, it } from "vitest";
import {
  alertsHeading,
  countButtonLabel,
  countDifference,
  countLines,
  countNotice,
  digitsOnly,
  type Ingredient,
  keptChoice,
  minimumSavable,
  moveReasonLabel,
  parseItemKey,
  quantityPlaceholder,
  type RecipeLine,
  recipePairs,
  reversible,
  signedNumber,
  type StockItem,
  type StockLevelRow,
  stockNumber,
  wasteToSend,
  wholeAtLeastOne,
  withRecipeLine,
} from "./stockLogic";

const flour: Ingredient = { id: 1, name: "Un", unit: "g", stock_qty: 500 };
const milk: Ingredient = { id: 2, name: "Süt", unit: "ml", stock_qty: 1000 };
const line = (ingredient: Ingredient, qty: number): RecipeLine => ({
  ingredient_id: ingredient.id,
  name: ingredient.name,
  unit: ingredient.unit,
  qty,
});

describe("typed quantities", () => {
  it.each([
    ["12a3", 8, "123"],
    ["123456789", 8, "12345678"],
    ["-5", 6, "5"],
    ["", 6, ""],
  ])("digitsOnly(%s, %i) keeps %s", (text, max, kept) => {
    expect(digitsOnly(text, max)).toBe(kept);
  });

  it.each([
    ["1", 1],
    ["250", 250],
    ["0", null],
    ["", null],
    ["1,5", null],
    ["-2", null],
  ])("wholeAtLeastOne(%s) is %s", (text, value) => {
    expect(wholeAtLeastOne(text)).toBe(value);
  });

  it("an empty stock field saves 0", () => {
    expect(stockNumber("")).toBe(0);
    expect(stockNumber("40")).toBe(40);
  });
});

describe("the working recipe", () => {
  it("adding an ingredient already in it replaces its quantity and moves it to the end", () => {
    const lines = withRecipeLine([line(flour, 10), line(milk, 200)], flour, 30);
    expect(lines).toEqual([line(milk, 200), line(flour, 30)]);
  });

  it("a new ingredient goes to the end and pairs are [id, qty]", () => {
    const lines = withRecipeLine([line(milk, 200)], flour, 5);
    expect(recipePairs(lines)).toEqual([
      [2, 200],
      [1, 5],
    ]);
    expect(recipePairs([])).toEqual([]);
  });
});

describe("a kept choice", () => {
  const items = [{ id: 4 }, { id: 9 }];
  it.each([
    [9, 9],
    [5, 4],
    [null, 4],
  ])("choice %s over [4, 9] gives %s", (chosen, kept) => {
    expect(keptChoice(items, chosen, (item) => item.id)).toBe(kept);
  });

  it("an empty list gives none", () => {
    expect(keptChoice([], 4, (item: { id: number }) => item.id)).toBeNull();
  });
});

describe("receipts and reversals", () => {
  const move = (reason: string, reversed: boolean) => ({
    id: 1,
    name: "Su",
    delta: 5,
    reason,
    reversed,
    created_at: 0,
  });
  it.each([
    ["MAL_KABUL", false, true, "Mal kabul"],
    ["MAL_KABUL", true, false, "Mal kabul"],
    ["TERS", false, false, "Ters"],
  ])("a %s move reversed=%s is reversible=%s and labelled %s", (reason, reversed, can, label) => {
    expect(reversible(move(reason, reversed))).toBe(can);
    expect(moveReasonLabel(reason)).toBe(label);
  });
});

describe("minimum levels", () => {
  const level = (low: boolean): StockLevelRow => ({
    kind: "PRODUCT",
    id: 1,
    name: "Su",
    unit: "adet",
    stock_qty: 1,
    min_qty: 5,
    low,
  });

  it.each([
    [undefined, "Kritik stok"],
    [[], "Azalan stok yok"],
    [[level(false)], "Azalan stok yok"],
    [[level(true), level(false), level(true)], "2 kalem azaldı"],
  ])("the heading of %j is %s", (rows, heading) => {
    expect(alertsHeading(rows)).toBe(heading);
  });

  it.each([
    ["5", 5, false],
    ["6", 5, true],
    ["0", 5, true],
    ["05", 5, false],
    ["1234567890", 5, false],
    ["123456789", 5, true],
    ["abc", 5, false],
    ["", 5, false],
  ])("the field %s over a stored %i may save: %s", (text, stored, savable) => {
    expect(minimumSavable(text, stored)).toBe(savable);
  });
});

describe("waste", () => {
  it.each([
    ["", "3", "bozuldu"],
    ["INGREDIENT:2", "", "bozuldu"],
    ["INGREDIENT:2", "0", "bozuldu"],
    ["SOMETHING:2", "3", "bozuldu"],
  ])("item %s with quantity %s is refused in the page", (key, qty, reason) => {
    expect(wasteToSend(key, qty, reason)).toBe("Kalem ve miktar seç");
  });

  it("a chosen item and quantity go out with the reason", () => {
    expect(wasteToSend("PRODUCT:7", "3", "döküldü")).toEqual({
      item_kind: "PRODUCT",
      item_id: 7,
      qty: 3,
      reason: "döküldü",
    });
  });

  it("the quantity placeholder names the chosen item's unit", () => {
    const item: StockItem = {
      item_kind: "INGREDIENT",
      item_id: 2,
      name: "Süt",
      unit: "ml",
      stock_qty: 0,
      is_tracked: 1,
    };
    expect(quantityPlaceholder(item)).toBe("Miktar (ml)");
    expect(quantityPlaceholder(undefined)).toBe("Miktar");
    expect(parseItemKey("INGREDIENT:2")).toEqual({ item_kind: "INGREDIENT", item_id: 2 });
  });

  it.each([
    [5, "+5"],
    [-3, "-3"],
    [0, "0"],
  ])("a delta of %i reads %s", (delta, text) => {
    expect(signedNumber(delta)).toBe(text);
  });
});

describe("the stock count", () => {
  const items: StockItem[] = Array.from({ length: 10 }, (_, index) => ({
    item_kind: index % 2 === 0 ? "PRODUCT" : "INGREDIENT",
    item_id: index + 1,
    name: `Kalem ${index + 1}`,
    unit: "adet",
    stock_qty: 10,
    is_tracked: true,
  }));

  it("counting one item of ten sends one line; a typed 0 counts", () => {
    expect(countLines(items, { "INGREDIENT:4": "7" })).toEqual([
      { item_kind: "INGREDIENT", item_id: 4, counted: 7 },
    ]);
    expect(countLines(items, { "PRODUCT:1": "0", "PRODUCT:3": "" })).toEqual([
      { item_kind: "PRODUCT", item_id: 1, counted: 0 },
    ]);
  });

  it.each([
    [10, "", null],
    [10, "10", null],
    [10, "12", 2],
    [10, "4", -6],
    [10, "0", -10],
  ])("stock %i counted as %s differs by %s", (stock, typed, difference) => {
    expect(countDifference(stock, typed)).toBe(difference);
  });

  it.each([
    [0, "Sayımı kaydet"],
    [3, "3 kalemi kaydet"],
  ])("with %i lines the button reads %s", (count, label) => {
    expect(countButtonLabel(count)).toBe(label);
  });

  it.each([
    [0, "Sayım stokla aynı"],
    [2, "2 kalem düzeltildi"],
  ])("%i corrected items read %s", (changed, text) => {
    expect(countNotice(changed)).toBe(text);
  });
});
