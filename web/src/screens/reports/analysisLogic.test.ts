import { describe, expect, it } from "vitest";
import {
  forecastDayLabel,
  heatmapHours,
  heatmapPeak,
  heatOpacity,
  marginText,
  menuGroups,
  menuHint,
  missingCostText,
  secondsAsMinutes,
  type HeatCell,
  type MenuItem,
  type ProfitProduct,
} from "./analysisLogic";

const product = (change: Partial<ProfitProduct>): ProfitProduct => ({
  product_id: 1,
  name: "Latte",
  quantity: 1,
  sales_kurus: 1_000,
  cost_kurus: 875,
  profit_kurus: 125,
  is_cost_missing: false,
  ...change,
});

describe("the profit margin", () => {
  it.each<[Partial<ProfitProduct>, string]>([
    [{}, "%13"],
    [{ profit_kurus: -125 }, "%-12"],
    [{ profit_kurus: -126 }, "%-13"],
    [{ profit_kurus: 333 }, "%33"],
    [{ profit_kurus: 0 }, "%0"],
    [{ sales_kurus: 0, profit_kurus: -500 }, "—"],
    [{ is_cost_missing: true }, "—"],
  ])("%j shows %s", (change, shown) => {
    expect(marginText(product(change))).toBe(shown);
  });

  it("says how many products lack a cost", () => {
    expect(missingCostText(3)).toMatch(/^3 ürünün maliyeti yok, kâr olduğundan yüksek görünür\./);
  });
});

const item = (cls: MenuItem["class"], id: number, hasCost = true): MenuItem => ({
  product_id: id,
  name: `Ürün ${id}`,
  class: cls,
  sold: 1,
  has_cost: hasCost,
  unit_margin_kurus: 100,
});

describe("the menu analysis", () => {
  it("groups in display order and leaves out empty groups", () => {
    const groups = menuGroups([item("DOG", 1), item("STAR", 2), item("DOG", 3)]);
    expect(groups.map((g) => [g.group.title, g.items.map((i) => i.product_id)])).toEqual([
      ["Yıldız", [2]],
      ["Zayıf", [1, 3]],
    ]);
  });

  it("ends the hint after the blank when every item has a cost", () => {
    expect(menuHint([item("STAR", 1)])).toBe("Satış adedi ve birim kâra göre dört grup. ");
    expect(menuHint([item("STAR", 1, false), item("DOG", 2, false)])).toBe(
      "Satış adedi ve birim kâra göre dört grup. 2 üründe maliyet yok; reçete veya alış girilince doğru hesaplanır.",
    );
  });
});

function grid(cells: [number, number, number][]): HeatCell[][] {
  const rows = Array.from({ length: 7 }, () =>
    Array.from({ length: 24 }, () => ({ orders: 0, sales_kurus: 0 })),
  );
  for (const [day, hour, orders] of cells) rows[day][hour] = { orders, sales_kurus: orders * 100 };
  return rows;
}

describe("the busy-hours map", () => {
  it.each<[string, [number, number, number][], number, number]>([
    ["orders only at 23:00", [[0, 23, 2]], 9, 23],
    [
      "orders only at 7:00 and 8:00",
      [
        [1, 7, 1],
        [4, 8, 3],
      ],
      7,
      22,
    ],
    ["orders at noon", [[6, 12, 1]], 9, 22],
  ])("%s show the columns %d to %d", (_, cells, first, last) => {
    const hours = heatmapHours(grid(cells));
    expect(hours[0]).toBe(first);
    expect(hours[hours.length - 1]).toBe(last);
    expect(hours).toHaveLength(last - first + 1);
  });

  it("has no columns without orders and a peak of at least 1", () => {
    expect(heatmapHours(grid([]))).toEqual([]);
    expect(heatmapPeak(grid([]))).toBe(1);
    expect(
      heatmapPeak(
        grid([
          [2, 10, 4],
          [3, 11, 9],
        ]),
      ),
    ).toBe(9);
  });

  it("shades the peak fully and half the peak at 0.59", () => {
    expect(heatOpacity(4, 4)).toBeCloseTo(1, 10);
    expect(heatOpacity(2, 4)).toBeCloseTo(0.59, 10);
  });
});

describe("forecast and preparation times", () => {
  it("names a forecast day by its short weekday and the date's day and month", () => {
    expect(forecastDayLabel(0, "2026-01-05")).toBe("Pzt · 05.01");
    expect(forecastDayLabel(6, "2026-12-27")).toBe("Paz · 27.12");
  });

  it.each([
    [89, "1 dk"],
    [90, "2 dk"],
    [0, "0 dk"],
    [3_600, "60 dk"],
  ])("%d seconds read %s", (seconds, shown) => {
    expect(secondsAsMinutes(seconds)).toBe(shown);
  });
});
