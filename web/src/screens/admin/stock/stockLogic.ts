// Pure rules of the stock pages: the ingredient form and the working recipe, goods receipts and
// their reversal, the minimum levels, waste and the stock count. The pages hold the state; these
// functions read and check it.

export const UNITS = ["g", "ml", "adet"] as const;
export const NEW_INGREDIENT_UNIT = "ml";
export const NEW_INGREDIENT_STOCK = "0";

export const INGREDIENTS_FAILED_TEXT = "hammaddeler alınamadı";
export const INGREDIENT_NAME_MISSING_TEXT = "Hammadde adını yaz";
export const INGREDIENT_SAVE_FAILED_TEXT = "hammadde kaydedilemedi";
export const INGREDIENT_SAVED_TEXT = "Hammadde kaydedildi";
export const RECIPE_FAILED_TEXT = "reçete alınamadı";
export const RECIPE_SAVE_FAILED_TEXT = "reçete kaydedilemedi";
export const RECIPE_SAVED_TEXT = "Reçete kaydedildi";
export const RECIPE_QTY_TEXT = "Reçete miktarı en az 1 olmalı";
export const NO_RECIPE_TEXT = "Bu ürünün reçetesi yok. Satış ürün stoğunu düşürür.";
export const MOVES_FAILED_TEXT = "hareketler alınamadı";
export const RECEIPT_QTY_TEXT = "Miktar en az 1 olmalı";
export const PRODUCT_RECEIPT_FAILED_TEXT = "ürün girişi kaydedilemedi";
export const INGREDIENT_RECEIPT_FAILED_TEXT = "hammadde girişi kaydedilemedi";
export const REVERSE_FAILED_TEXT = "ters kayıt yapılamadı";
export const LEVELS_FAILED_TEXT = "stok alınamadı";
export const MIN_SAVE_FAILED_TEXT = "sınır kaydedilemedi";
export const WASTE_CHOICE_TEXT = "Kalem ve miktar seç";
export const MOVES_LIMIT = 20;

export const RECEIPT_REASON = "MAL_KABUL";
export const REVERSAL_REASON = "TERS";

export interface Ingredient {
  id: number;
  name: string;
  unit: string;
  stock_qty: number;
  is_active?: boolean;
}

export interface RecipeLine {
  ingredient_id: number;
  name: string;
  unit: string;
  qty: number;
}

export interface StockMoveRow {
  id: number;
  name: string;
  delta: number;
  reason: string;
  reversed: boolean;
  created_at: number;
  unit?: string;
}

export type ItemKind = "PRODUCT" | "INGREDIENT";

export interface StockLevelRow {
  kind: string;
  id: number;
  name: string;
  unit: string;
  stock_qty: number;
  min_qty: number;
  low: boolean;
}

export interface StockItem {
  item_kind: ItemKind;
  item_id: number;
  name: string;
  unit: string;
  stock_qty: number;
  is_tracked: boolean | number;
}

export interface Adjustment {
  id: number;
  kind: string;
  name: string;
  unit: string;
  delta: number;
  cost_kurus: number;
  reason: string;
  created_at: number;
}

// Keeps the digits of a typed text, at most `max` of them.
export function digitsOnly(text: string, max: number): string {
  return text.replace(/\D/g, "").slice(0, max);
}

// A whole number of at least 1 as typed, or null.
export function wholeAtLeastOne(text: string): number | null {
  if (!/^\d+$/.test(text)) return null;
  const value = Number(text);
  return value >= 1 ? value : null;
}

// The stock number of the ingredient form: an empty field is 0.
export function stockNumber(text: string): number {
  return text === "" ? 0 : Number(text);
}

export function ingredientAddedText(name: string): string {
  return `${name.trim()} eklendi`;
}

export function quantityWithUnit(qty: number, unit: string): string {
  return `${qty} ${unit}`;
}

// The working recipe after adding a line: any line of the same ingredient goes, the new one is
// put at the end.
export function withRecipeLine(
  lines: readonly RecipeLine[],
  ingredient: Ingredient,
  qty: number,
): RecipeLine[] {
  return [
    ...lines.filter((line) => line.ingredient_id !== ingredient.id),
    { ingredient_id: ingredient.id, name: ingredient.name, unit: ingredient.unit, qty },
  ];
}

export function recipePairs(lines: readonly RecipeLine[]): Array<[number, number]> {
  return lines.map((line) => [line.ingredient_id, line.qty]);
}

// The chosen id kept while the list still holds it, else the first of the list, else none.
export function keptChoice<T>(
  items: readonly T[],
  chosen: number | null,
  idOf: (item: T) => number,
): number | null {
  if (chosen !== null && items.some((item) => idOf(item) === chosen)) return chosen;
  return items.length > 0 ? idOf(items[0]) : null;
}

export function moveReasonLabel(reason: string): string {
  return reason === REVERSAL_REASON ? "Ters" : "Mal kabul";
}

// A receipt not reversed yet can be reversed; a reversal never.
export function reversible(move: StockMoveRow): boolean {
  return move.reason === RECEIPT_REASON && !move.reversed;
}

export function lowCount(rows: readonly StockLevelRow[]): number {
  return rows.filter((row) => row.low).length;
}

export function alertsHeading(rows: readonly StockLevelRow[] | undefined): string {
  if (rows === undefined) return "Kritik stok";
  const low = lowCount(rows);
  return low > 0 ? `${low} kalem azaldı` : "Azalan stok yok";
}

// "Kaydet" of a minimum is open for one to nine digits whose value differs from the stored one.
export function minimumSavable(text: string, stored: number): boolean {
  return /^\d{1,9}$/.test(text) && Number(text) !== stored;
}

export function minimumSavedText(name: string): string {
  return `${name} için kritik seviye kaydedildi`;
}

export function itemKey(kind: string, id: number): string {
  return `${kind}:${id}`;
}

export function parseItemKey(key: string): { item_kind: ItemKind; item_id: number } | null {
  const match = /^(PRODUCT|INGREDIENT):(\d+)$/.exec(key);
  if (!match) return null;
  return { item_kind: match[1] as ItemKind, item_id: Number(match[2]) };
}

export function itemByKey(items: readonly StockItem[], key: string): StockItem | undefined {
  return items.find((item) => itemKey(item.item_kind, item.item_id) === key);
}

export function quantityPlaceholder(item: StockItem | undefined): string {
  return item ? `Miktar (${item.unit})` : "Miktar";
}

// What "Fire yaz" sends, or the toast's text when the item or the quantity is missing.
export function wasteToSend(
  key: string,
  qtyText: string,
  reason: string,
): { item_kind: ItemKind; item_id: number; qty: number; reason: string } | string {
  const item = parseItemKey(key);
  const qty = qtyText === "" ? 0 : Number(qtyText);
  if (item === null || !Number.isInteger(qty) || qty <= 0) return WASTE_CHOICE_TEXT;
  return { ...item, qty, reason };
}

export function signedNumber(value: number): string {
  return value > 0 ? `+${value}` : String(value);
}

// "up" for a positive figure, "down" for a negative one, "" for 0.
export function tone(value: number): "up" | "down" | "" {
  if (value > 0) return "up";
  if (value < 0) return "down";
  return "";
}

export function costTotal(rows: readonly Adjustment[]): number {
  return rows.reduce((sum, row) => sum + row.cost_kurus, 0);
}

// The counted figure minus the stock, or null while nothing is typed or the count matches.
export function countDifference(stock: number, typed: string): number | null {
  if (typed === "") return null;
  const difference = Number(typed) - stock;
  return difference === 0 ? null : difference;
}

export function countLines(
  items: readonly StockItem[],
  typed: Readonly<Record<string, string>>,
): Array<{ item_kind: ItemKind; item_id: number; counted: number }> {
  const lines: Array<{ item_kind: ItemKind; item_id: number; counted: number }> = [];
  for (const item of items) {
    const text = typed[itemKey(item.item_kind, item.item_id)] ?? "";
    if (text !== "")
      lines.push({ item_kind: item.item_kind, item_id: item.item_id, counted: Number(text) });
  }
  return lines;
}

export function countButtonLabel(lineCount: number): string {
  return lineCount === 0 ? "Sayımı kaydet" : `${lineCount} kalemi kaydet`;
}

export function countNotice(changed: number): string {
  return changed === 0 ? "Sayım stokla aynı" : `${changed} kalem düzeltildi`;
}

export function isTracked(item: StockItem): boolean {
  return item.is_tracked === true || item.is_tracked === 1;
}
