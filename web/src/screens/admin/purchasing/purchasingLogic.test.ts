import { describe, expect, it } from "vitest";
import {
  type Expense,
  expenseDetail,
  expensesTotal,
  orderFromSuggestions,
  purchaseLinesToSend,
  purchaseLinesTotal,
  purchaseTitle,
  receiveLines,
  receiveTotal,
  type Suggestion,
  suggestionDetail,
  supplierBalance,
  type SupplierOrderLine,
} from "./purchasingLogic";

describe("suppliers and amounts", () => {
  it.each([
    [17_050, "Borcumuz 170,50 ₺"],
    [-2_500, "Alacağımız 25,00 ₺"],
    [0, ""],
  ])("a balance of %i reads %s", (debt, text) => {
    expect(supplierBalance(debt)).toBe(text);
  });

  it("a purchase's title carries its document number when it has one", () => {
    const purchase = {
      id: 1,
      supplier_name: "Toptancı",
      doc_no: "",
      total_kurus: 0,
      created_at: 0,
      is_cancelled: 0,
      lines: [],
    };
    expect(purchaseTitle(purchase)).toBe("Toptancı");
    expect(purchaseTitle({ ...purchase, doc_no: "A-12" })).toBe("Toptancı · A-12");
  });
});

describe("purchase lines", () => {
  const empty = { key: "", qty: "", amount: "" };
  it.each([
    ["no line at all", [empty]],
    ["a line without an amount", [{ key: "INGREDIENT:1", qty: "5", amount: "" }]],
    ["a line without an item", [{ key: "", qty: "5", amount: "10" }]],
    ["a line with a zero quantity", [{ key: "INGREDIENT:1", qty: "0", amount: "10" }]],
    ["an amount that does not read", [{ key: "INGREDIENT:1", qty: "5", amount: "1.000,00" }]],
  ])("refuses %s", (_, lines) => {
    expect(purchaseLinesToSend(lines)).toBe("Her satırda kalem, miktar ve tutar olmalı");
  });

  it("ignores a completely empty extra line", () => {
    expect(purchaseLinesToSend([{ key: "PRODUCT:3", qty: "12", amount: "240,5" }, empty])).toEqual([
      { item_kind: "PRODUCT", item_id: 3, qty: 12, cost_kurus: 24_050 },
    ]);
  });

  it("totals the amounts that read", () => {
    expect(
      purchaseLinesTotal([
        { key: "", qty: "", amount: "10" },
        { key: "", qty: "", amount: "x" },
        { key: "", qty: "", amount: "2,50" },
      ]),
    ).toBe(1_250);
  });
});

describe("expenses", () => {
  const expense = (patch: Partial<Expense>): Expense => ({
    id: 1,
    category: "Kira",
    amount_kurus: 1_000,
    method: "BANK",
    note: "",
    staff_name: null,
    created_at: 0,
    is_cancelled: 0,
    ...patch,
  });
  const time = () => "1 Oca 10:00";

  it.each([
    [{}, "1 Oca 10:00 · Banka"],
    [{ method: "CASH", note: "Ocak", staff_name: "Ayşe" }, "1 Oca 10:00 · Nakit · Ocak · Ayşe"],
    [{ staff_name: "Ayşe" }, "1 Oca 10:00 · Banka · Ayşe"],
  ])("an expense %j reads %s", (patch, text) => {
    expect(expenseDetail(expense(patch), time)).toBe(text);
  });

  it("a cancelled expense leaves the total", () => {
    expect(
      expensesTotal([
        expense({ amount_kurus: 500 }),
        expense({ amount_kurus: 700, is_cancelled: 1 }),
      ]),
    ).toBe(500);
  });
});

describe("supplier orders from the suggestion", () => {
  const suggestion = (id: number, last: number | null): Suggestion => ({
    item_kind: "INGREDIENT",
    item_id: id,
    name: `Kalem ${id}`,
    unit: "g",
    stock_qty: 2,
    daily_use: 1,
    days_left: 2,
    suggested: 10,
    last: last === null ? null : { supplier_id: last, supplier_name: `T${last}` },
  });
  const rows = [suggestion(1, null), suggestion(2, 7), suggestion(3, 8)];

  it("takes the supplier of the first typed row that was bought before", () => {
    expect(orderFromSuggestions(rows, { "INGREDIENT-1": "4", "INGREDIENT-3": "6" }, null)).toEqual({
      supplier_id: 8,
      lines: [
        { item_kind: "INGREDIENT", item_id: 1, qty: 4 },
        { item_kind: "INGREDIENT", item_id: 3, qty: 6 },
      ],
    });
  });

  it.each([
    ["no quantity", {}, null, "Önce miktar gir"],
    ["only zeros", { "INGREDIENT-2": "0" }, null, "Önce miktar gir"],
    ["no known supplier", { "INGREDIENT-1": "4" }, null, "Tedarikçi seç"],
  ])("refuses %s", (_, typed, supplier, text) => {
    expect(orderFromSuggestions(rows, typed, supplier)).toBe(text);
  });

  it("a chosen supplier wins over the last one", () => {
    const order = orderFromSuggestions(rows, { "INGREDIENT-2": "3" }, 5);
    expect(typeof order !== "string" && order.supplier_id).toBe(5);
  });

  it.each([
    [suggestion(1, 7), "Elde 2 g · günde 1 · 2 gün yeter · T7"],
    [{ ...suggestion(1, null), days_left: -1 }, "Elde 2 g · günde 1"],
  ])("a row reads %s", (row, text) => {
    expect(suggestionDetail(row)).toBe(text);
  });
});

describe("receiving a supplier order", () => {
  const lines: SupplierOrderLine[] = [
    { item_kind: "INGREDIENT", item_id: 1, name: "Un", unit: "g", qty: 5 },
    { item_kind: "PRODUCT", item_id: 2, name: "Su", unit: "adet", qty: 24 },
  ];

  it("books a line left without an amount at cost 0 and skips one with no quantity", () => {
    expect(
      receiveLines(lines, [
        { qty: "5", amount: "" },
        { qty: "0", amount: "12" },
      ]),
    ).toEqual([{ item_kind: "INGREDIENT", item_id: 1, qty: 5, cost_kurus: 0 }]);
  });

  it.each([
    [
      [
        { qty: "5", amount: "abc" },
        { qty: "", amount: "" },
      ],
      "Un tutarı geçersiz",
    ],
    [
      [
        { qty: "", amount: "" },
        { qty: "0", amount: "" },
      ],
      "Gelen miktar gir",
    ],
  ])("refuses %j with %s", (inputs, text) => {
    expect(receiveLines(lines, inputs)).toBe(text);
  });

  it("totals the amounts that read", () => {
    expect(
      receiveTotal([
        { qty: "1", amount: "12,5" },
        { qty: "1", amount: "?" },
      ]),
    ).toBe(1_250);
  });
});
