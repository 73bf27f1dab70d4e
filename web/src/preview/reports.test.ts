import { describe, expect, it } from "vitest";
import {
  localDay,
  orderVat,
  productSales,
  refundVat,
  vatInGross,
  type SoldLine,
  type VatRow,
} from "./reports";

const line = (over: Partial<SoldLine>): SoldLine => ({
  product_id: 1,
  product_name: "Latte",
  quantity: 1,
  gross_kurus: 17000,
  vat_rate: 10,
  is_comp: false,
  is_void: false,
  ...over,
});

describe("the VAT inside a gross amount", () => {
  it.each([
    [11000, 10, 1000],
    [3000, 20, 500],
    [15300, 10, 1391],
    [2700, 20, 450],
    [0, 10, 0],
  ])("of %d at %d %% is %d", (gross, rate, vat) => {
    expect(vatInGross(gross, rate)).toBe(vat);
  });
});

describe("an order's VAT rows", () => {
  it("spread the discount in proportion, the last line taking the rest, and ascend by rate", () => {
    const rows = orderVat(
      [
        line({ product_id: 17, product_name: "Su", gross_kurus: 3000, vat_rate: 20 }),
        line({}),
        line({ product_id: 9, is_comp: true }),
        line({ product_id: 8, is_void: true }),
      ],
      2000,
    );
    // Su: floor(2000 × 3000 / 20000) = 300 off; Latte takes the remaining 1700.
    expect(rows).toEqual([
      { rate: 10, gross_kurus: 15300, vat_kurus: 1391, net_kurus: 13909 },
      { rate: 20, gross_kurus: 2700, vat_kurus: 450, net_kurus: 2250 },
    ]);
  });

  it("hold the discount at the lines' total", () => {
    expect(orderVat([line({ gross_kurus: 1000 })], 5000)).toEqual([
      { rate: 10, gross_kurus: 0, vat_kurus: 0, net_kurus: 0 },
    ]);
  });
});

describe("the best sellers", () => {
  it("count comped quantity without value, skip void lines and order by quantity, value, name", () => {
    expect(
      productSales([
        line({ product_id: 2, product_name: "Su", gross_kurus: 3000 }),
        line({ product_id: 1, quantity: 2, gross_kurus: 34000 }),
        line({ product_id: 2, product_name: "Su", is_comp: true, gross_kurus: 3000 }),
        line({ product_id: 3, product_name: "Ayran", gross_kurus: 6000, is_void: true }),
        line({ product_id: 4, product_name: "Çay", gross_kurus: 3000 }),
        line({ product_id: 5, product_name: "Cay", gross_kurus: 3000 }),
      ]).map((row) => [row.product_name, row.quantity, row.total_kurus]),
    ).toEqual([
      ["Latte", 2, 34000],
      ["Su", 2, 3000],
      ["Cay", 1, 3000],
      ["Çay", 1, 3000],
    ]);
  });
});

describe("the local day of a date text", () => {
  it("runs from midnight at UTC+3", () => {
    expect(localDay("2026-03-10", 0)).toEqual({
      date: "2026-03-10",
      start: Date.UTC(2026, 2, 9, 21) / 1000,
      end: Date.UTC(2026, 2, 10, 21) / 1000,
    });
    // 22:30 UTC is already the next day at UTC+3.
    expect(localDay(null, Date.UTC(2026, 2, 10, 22, 30) / 1000).date).toBe("2026-03-11");
  });

  it.each(["2026-02-30", "10.03.2026", "2026-3-1"])("refuses %s", (text) => {
    expect(() => localDay(text, 0)).toThrow("tarih YYYY-AA-GG olmalı");
  });
});

describe("a refund's share of its order's VAT rates", () => {
  const row = (rate: number, gross: number, vat: number): VatRow => ({
    rate,
    gross_kurus: gross,
    vat_kurus: vat,
    net_kurus: gross - vat,
  });
  it.each([
    // 4000 of 11000 : 3000 is 3142.86 and the rest; VAT 285.7 and 142.8 rounded.
    [
      [row(10, 11000, 1000), row(20, 3000, 500)],
      4000,
      [
        [10, -3143, -286],
        [20, -857, -143],
      ],
    ],
    [[row(10, 11000, 1000)], 11000, [[10, -11000, -1000]]],
    // An exact half rounds up, leaving the last rate nothing.
    [
      [row(0, 100, 0), row(10, 100, 9)],
      1,
      [
        [0, -1, 0],
        [10, 0, 0],
      ],
    ],
    [[], 500, []],
  ])("%j refunded by %i", (rows, amount, expected) => {
    const shares = refundVat(rows, amount);
    expect(shares.map((r) => [r.rate, r.gross_kurus, r.vat_kurus])).toEqual(expected);
    expect(shares.every((r) => r.net_kurus === r.gross_kurus - r.vat_kurus)).toBe(true);
  });
});
