// The product editor's two further sections: the guest-facing information with the set-menu
// contents, and the sales settings (portions, channel prices, barcode, weighing, photo).

import type { SaveProductExtrasPayload } from "../../api/generated/actions";
import { formatMoney, formatMoneyPlain, parseMoney } from "../../format";

export const CALORIES_INVALID_TEXT = "Kalori tam sayı olmalı";
export const PORTION_INVALID_TEXT = "Porsiyon adı ve fiyatı gerekli";
export const CHANNEL_INVALID_TEXT = "Kanal fiyatı geçersiz";
export const PHOTO_TOO_BIG_TEXT = "Fotoğraf küçültülemedi, daha küçük bir dosya seç";
export const PHOTO_UNREADABLE_TEXT = "Fotoğraf okunamadı";
export const SALES_SAVED_TEXT = "Satış ayarları kaydedildi";

export const MAX_PORTIONS = 6;
export const PHOTO_SIDE = 640;
export const PHOTO_QUALITY = 0.8;
export const PHOTO_MAX_CHARS = 400000;

export const CHANNELS = [
  ["TAKEAWAY", "Gel-al / kiosk"],
  ["DELIVERY", "Paket (telefon)"],
  ["YEMEKSEPETI", "Yemeksepeti"],
  ["GETIR", "Getir"],
  ["TRENDYOL", "Trendyol Yemek"],
  ["MIGROS", "Migros Yemek"],
] as const;

export type Channel = (typeof CHANNELS)[number][0];

export interface ProductInfo {
  product_id?: number;
  description: string | null;
  allergens: string | null;
  calories: number | null;
  external_code: string | null;
  cost_kurus: number;
}

export interface ComboLine {
  product_id: number;
  name: string;
  qty: number;
}

export interface Portion {
  id?: number;
  name: string;
  price_kurus: number;
  stock_pct: number;
}

export interface ProductExtras {
  product_id: number;
  barcode: string | null;
  scale_code: string | null;
  is_weighed: boolean | number;
  is_imaged: boolean | number;
  image: string | null;
  portions: Portion[];
  channel_prices: Partial<Record<string, number>>;
}

// The right side of the information section's button.
export function costLine(costKurus: number, priceKurus: number): string {
  if (costKurus <= 0) return "Maliyet girilmedi";
  const ratio = priceKurus === 0 ? 0 : Math.round((costKurus / priceKurus) * 100);
  return `Maliyet ${formatMoney(costKurus)} · %${ratio}`;
}

// The calorie field: null when empty, the number for digits, undefined for anything else.
export function readCalories(text: string): number | null | undefined {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  return /^\d+$/.test(trimmed) ? Number(trimmed) : undefined;
}

export function digitsOnly(text: string): string {
  return text.replace(/\D/g, "");
}

// Adds a product to the set's contents with one of it, unless it is there already.
export function addComponent(lines: readonly ComboLine[], id: number, name: string): ComboLine[] {
  if (lines.some((line) => line.product_id === id)) return [...lines];
  return [...lines, { product_id: id, name, qty: 1 }];
}

export interface PortionRow {
  name: string;
  priceText: string;
  pctText: string;
}

export function portionRows(portions: readonly Portion[]): PortionRow[] {
  return portions.map((portion) => ({
    name: portion.name,
    priceText: formatMoneyPlain(portion.price_kurus),
    pctText: String(portion.stock_pct),
  }));
}

// The row "Porsiyon ekle" adds: the first of an empty list is a half, later ones are whole.
export function newPortionRow(count: number): PortionRow {
  return count === 0
    ? { name: "Yarım", priceText: "", pctText: "50" }
    : { name: "", priceText: "", pctText: "100" };
}

export interface SalesForm {
  portions: PortionRow[];
  channels: Partial<Record<Channel, string>>;
  barcode: string;
  weighed: boolean;
  scaleCode: string;
}

export function salesForm(extras: ProductExtras): SalesForm {
  const channels: Partial<Record<Channel, string>> = {};
  for (const [code] of CHANNELS) {
    const price = extras.channel_prices[code];
    if (typeof price === "number") channels[code] = formatMoneyPlain(price);
  }
  return {
    portions: portionRows(extras.portions),
    channels,
    barcode: extras.barcode ?? "",
    weighed: Boolean(extras.is_weighed),
    scaleCode: extras.scale_code ?? "",
  };
}

// The summary on the sales section's button.
export function salesSummary(extras: ProductExtras, form: SalesForm): string {
  const parts: string[] = [];
  if (form.portions.length > 0) parts.push(`${form.portions.length} porsiyon`);
  if (Object.keys(extras.channel_prices).length > 0) parts.push("kanal fiyatı");
  if ((extras.barcode ?? "") !== "") parts.push("barkod");
  if (form.weighed) parts.push("tartılı");
  if ((extras.image ?? "") !== "") parts.push("fotoğraf");
  return parts.length > 0 ? parts.join(" · ") : "Yok";
}

// The payload of `save_product_extras`, or the page's refusal.
export function salesPayload(
  productId: number,
  form: SalesForm,
): { ok: true; payload: SaveProductExtrasPayload } | { ok: false; text: string } {
  const portions: Portion[] = [];
  for (const row of form.portions) {
    const name = row.name.trim();
    const price = parseMoney(row.priceText);
    if (name === "" || price === null) return { ok: false, text: PORTION_INVALID_TEXT };
    const pct = Number(row.pctText.trim());
    portions.push({
      name,
      price_kurus: price,
      stock_pct: row.pctText.trim() === "" || !Number.isFinite(pct) || pct === 0 ? 100 : pct,
    });
  }
  const channelPrices: Record<string, number> = {};
  for (const [code] of CHANNELS) {
    const text = form.channels[code] ?? "";
    if (text.trim() === "") continue;
    const price = parseMoney(text);
    if (price === null) return { ok: false, text: CHANNEL_INVALID_TEXT };
    channelPrices[code] = price;
  }
  return {
    ok: true,
    payload: {
      product_id: productId,
      barcode: form.barcode,
      scale_code: form.scaleCode,
      is_weighed: form.weighed,
      portions,
      channel_prices: channelPrices,
    },
  };
}

// The size a photo is drawn at: its longer side at most 640 pixels, never enlarged.
export function scaledSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= PHOTO_SIDE) return { width, height };
  const scale = PHOTO_SIDE / longer;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}
