// Rules of the profit and insights tabs: the margin of a product, the menu analysis groups, the
// visible hours and the shading of the busy-hours map, the forecast's day names and the minutes
// of the preparation times.

import { weekdayShort } from "../../format";

// Profit.

export interface ProfitProduct {
  product_id: number;
  name: string;
  quantity: number;
  sales_kurus: number;
  cost_kurus: number;
  profit_kurus: number;
  is_cost_missing: boolean;
}

export interface ProfitReport {
  net_profit_kurus: number;
  net_sales_kurus: number;
  cost_kurus: number;
  waste_kurus: number;
  expense_kurus: number;
  missing_cost_count: number;
  products: ProfitProduct[];
}

// The margin as shown: "%13", or "—" without a cost or without sales. Halves go upwards
// (12.5 gives 13, -12.5 gives -12); the division stays in whole numbers so that no float
// rounding moves a half.
export function marginText(product: ProfitProduct): string {
  if (product.is_cost_missing || product.sales_kurus <= 0) return "—";
  const margin = Math.floor(
    (200 * product.profit_kurus + product.sales_kurus) / (2 * product.sales_kurus),
  );
  return `%${margin}`;
}

export function missingCostText(count: number): string {
  return `${count} ürünün maliyeti yok, kâr olduğundan yüksek görünür. Yönetim → Alış ekranından alış fiyatı girince sonraki satışlara işlenir.`;
}

// Menu analysis.

export type MenuClass = "STAR" | "PLOWHORSE" | "PUZZLE" | "DOG";

export interface MenuItem {
  product_id: number;
  name: string;
  class: MenuClass;
  sold: number;
  has_cost: boolean;
  unit_margin_kurus: number;
}

export interface MenuGroup {
  cls: MenuClass;
  title: string;
  hint: string;
  tone: "ok" | "info" | "warn" | "danger";
}

export const MENU_GROUPS: readonly MenuGroup[] = [
  {
    cls: "STAR",
    title: "Yıldız",
    hint: "Çok satıyor, kârı yüksek. Öne çıkar, fiyatı koru.",
    tone: "ok",
  },
  {
    cls: "PLOWHORSE",
    title: "İş atı",
    hint: "Çok satıyor, kârı düşük. Maliyeti düşür veya fiyatı biraz artır.",
    tone: "info",
  },
  {
    cls: "PUZZLE",
    title: "Bulmaca",
    hint: "Kârlı ama az satıyor. Menüde yerini değiştir, garson önersin.",
    tone: "warn",
  },
  {
    cls: "DOG",
    title: "Zayıf",
    hint: "Az satıyor, kârı düşük. Menüden çıkarmayı düşün.",
    tone: "danger",
  },
];

// The groups that have items, in display order, each with its items in the order received.
export function menuGroups(items: readonly MenuItem[]): { group: MenuGroup; items: MenuItem[] }[] {
  return MENU_GROUPS.map((group) => ({
    group,
    items: items.filter((item) => item.class === group.cls),
  })).filter((entry) => entry.items.length > 0);
}

export function menuHint(items: readonly MenuItem[]): string {
  const missing = items.filter((item) => !item.has_cost).length;
  const head = "Satış adedi ve birim kâra göre dört grup. ";
  return missing > 0
    ? `${head}${missing} üründe maliyet yok; reçete veya alış girilince doğru hesaplanır.`
    : head;
}

// Busy-hours map.

export interface HeatCell {
  orders: number;
  sales_kurus: number;
}

// The hours shown as columns: from min(first hour with orders, 9) to max(last one, 22); an
// empty list when no cell has orders.
export function heatmapHours(grid: readonly (readonly HeatCell[])[]): number[] {
  const busy: number[] = [];
  for (let hour = 0; hour < 24; hour += 1) {
    if (grid.some((row) => (row[hour]?.orders ?? 0) > 0)) busy.push(hour);
  }
  if (busy.length === 0) return [];
  const first = Math.min(busy[0], 9);
  const last = Math.max(busy[busy.length - 1], 22);
  return Array.from({ length: last - first + 1 }, (_, index) => first + index);
}

export function heatmapPeak(grid: readonly (readonly HeatCell[])[]): number {
  let peak = 1;
  for (const row of grid) for (const cell of row) peak = Math.max(peak, cell.orders);
  return peak;
}

// The accent's opacity in a cell with orders; a cell without any uses the raised colour.
export function heatOpacity(orders: number, peak: number): number {
  return 0.18 + (0.82 * orders) / peak;
}

export const HEAT_LEGEND_FRACTIONS: readonly number[] = [0.25, 0.5, 0.75, 1];

// Forecast and preparation times.

export function forecastDayLabel(weekday: number, date: string): string {
  return `${weekdayShort[weekday] ?? ""} · ${date.slice(8, 10)}.${date.slice(5, 7)}`;
}

export function secondsAsMinutes(seconds: number): string {
  return `${Math.round(seconds / 60)} dk`;
}
