// What the guest pages compute: the language a page opens in, the menu's address, the basket's
// prices and the lines it sends, the choices of the product dialog and the texts of the menu
// rows. Nothing here touches the page or the network.

import { formatMoney, formatMoneyDelta } from "../format/money";
import { guestText, isGuestLanguage, type GuestLanguage } from "./guestStrings";

export interface GuestModifier {
  id: number;
  name: string;
  price_delta_kurus: number;
}

export interface GuestGroup {
  id: number;
  name: string;
  is_required: boolean;
  is_multiple_choice: boolean;
  modifiers: GuestModifier[];
}

export interface GuestPortion {
  id: number;
  name: string;
  price_kurus: number;
}

export interface GuestProduct {
  id: number;
  name: string;
  description: string;
  price_kurus: number;
  is_weighed: boolean;
  is_sold_out: boolean;
  is_imaged: boolean;
  calories: number | null;
  allergens: string;
  portions: GuestPortion[];
}

export interface GuestCategory {
  id: number;
  name: string;
  color_hex: string;
  groups: GuestGroup[];
  products: GuestProduct[];
}

// The QR menu carries the table and the two switches; the kiosk menu has only the menu part.
export interface GuestMenu {
  business_name: string;
  table_name?: string;
  ordering?: boolean;
  feedback?: boolean;
  languages: string[];
  categories: GuestCategory[];
}

export const MENU_FAILED_TEXT = "Menü açılamadı";
export const MENU_TITLE = "Menü";
export const LANGUAGE_STORAGE_KEY = "zelvorin.menu-lang";
export const MAX_QUANTITY = 20;
export const NOTE_LIMIT = 120;
export const COMMENT_LIMIT = 500;

// The stored choice when it is a known code, else the browser's language when it is one, else
// Turkish.
export function chooseLanguage(
  stored: string | null,
  browserLanguage: string | undefined,
): GuestLanguage {
  if (isGuestLanguage(stored)) return stored;
  const prefix = (browserLanguage ?? "").slice(0, 2).toLowerCase();
  return isGuestLanguage(prefix) ? prefix : "tr";
}

// The menu's address for a language: Turkish is the menu as stored and asks for none.
export function menuAddress(base: string, language: GuestLanguage): string {
  return language === "tr" ? base : `${base}?lang=${language}`;
}

// The chips a menu offers: Turkish first, then each code with translations, in the menu's order.
// A menu without translations offers no choice at all.
export function offeredLanguages(languages: readonly string[]): GuestLanguage[] {
  const offered = languages.filter(
    (code): code is GuestLanguage => isGuestLanguage(code) && code !== "tr",
  );
  return offered.length === 0 ? [] : ["tr", ...offered];
}

export function textDirection(language: GuestLanguage): "rtl" | "ltr" {
  return language === "ar" ? "rtl" : "ltr";
}

export interface BasketLine {
  product: GuestProduct;
  portion: GuestPortion | null;
  quantity: number;
  modifiers: GuestModifier[];
}

export interface SentLine {
  product_id: number;
  quantity: number;
  portion_id: number | null;
  modifier_ids: number[];
}

export function unitPrice(
  product: GuestProduct,
  portion: GuestPortion | null,
  modifiers: readonly GuestModifier[],
): number {
  const base = portion ? portion.price_kurus : product.price_kurus;
  return modifiers.reduce((sum, modifier) => sum + modifier.price_delta_kurus, base);
}

export function lineTotal(line: BasketLine): number {
  return unitPrice(line.product, line.portion, line.modifiers) * line.quantity;
}

export function basketTotal(lines: readonly BasketLine[]): number {
  return lines.reduce((sum, line) => sum + lineTotal(line), 0);
}

export function basketCount(lines: readonly BasketLine[]): number {
  return lines.reduce((sum, line) => sum + line.quantity, 0);
}

export function sentLines(lines: readonly BasketLine[]): SentLine[] {
  return lines.map((line) => ({
    product_id: line.product.id,
    quantity: line.quantity,
    portion_id: line.portion ? line.portion.id : null,
    modifier_ids: line.modifiers.map((modifier) => modifier.id),
  }));
}

// Lines are never merged: the same choice twice is two lines.
export function withLine(lines: readonly BasketLine[], line: BasketLine): BasketLine[] {
  return [...lines, line];
}

export function withoutLine(lines: readonly BasketLine[], index: number): BasketLine[] {
  return lines.filter((_, at) => at !== index);
}

export function clampQuantity(quantity: number): number {
  return Math.min(MAX_QUANTITY, Math.max(1, Math.trunc(quantity)));
}

// A tap on a modifier chip: a chosen one is taken away; another is added, and in a single-choice
// group it replaces the group's earlier choice. The order of choosing is kept.
export function toggleModifier(
  chosen: readonly GuestModifier[],
  group: GuestGroup,
  modifier: GuestModifier,
): GuestModifier[] {
  if (chosen.some((m) => m.id === modifier.id)) return chosen.filter((m) => m.id !== modifier.id);
  if (group.is_multiple_choice) return [...chosen, modifier];
  const inGroup = new Set(group.modifiers.map((m) => m.id));
  return [...chosen.filter((m) => !inGroup.has(m.id)), modifier];
}

// The first required group that has nothing chosen yet, or null.
export function missingGroup(
  groups: readonly GuestGroup[],
  chosen: readonly GuestModifier[],
): GuestGroup | null {
  const chosenIds = new Set(chosen.map((m) => m.id));
  return (
    groups.find(
      (group) => group.is_required && !group.modifiers.some((m) => chosenIds.has(m.id)),
    ) ?? null
  );
}

// The dialog's add button: disabled and naming the first unchosen required group, or the add
// text with the price of the current choice.
export function addButton(
  groups: readonly GuestGroup[],
  line: BasketLine,
  language: GuestLanguage,
): { label: string; disabled: boolean } {
  const missing = missingGroup(groups, line.modifiers);
  if (missing) return { label: `${missing.name} ${guestText("choose", language)}`, disabled: true };
  return {
    label: `${guestText("add", language)} · ${formatMoney(lineTotal(line))}`,
    disabled: false,
  };
}

export function modifierChipLabel(modifier: GuestModifier): string {
  const delta = formatMoneyDelta(modifier.price_delta_kurus);
  return delta === "" ? modifier.name : `${modifier.name} ${delta}`;
}

export function groupHeading(group: GuestGroup, language: GuestLanguage): string {
  return group.is_required ? `${group.name} · ${guestText("required", language)}` : group.name;
}

export function portionChipLabel(portion: GuestPortion): string {
  return `${portion.name} · ${formatMoney(portion.price_kurus)}`;
}

export function priceText(product: GuestProduct, language: GuestLanguage): string {
  if (product.is_sold_out) return guestText("soldOut", language);
  const price = formatMoney(product.price_kurus);
  return product.is_weighed ? `${price} / ${guestText("perKg", language)}` : price;
}

export function canPick(product: GuestProduct, ordering: boolean): boolean {
  return ordering && !product.is_sold_out && !product.is_weighed;
}

// "{calories} kcal" and "{contains}: {allergens}", each when there is one, joined by " · ".
export function infoLine(product: GuestProduct, language: GuestLanguage): string {
  const parts: string[] = [];
  if (product.calories !== null && product.calories !== undefined)
    parts.push(`${product.calories} kcal`);
  if (product.allergens !== "")
    parts.push(`${guestText("contains", language)}: ${product.allergens}`);
  return parts.join(" · ");
}

export function basketLineTitle(line: BasketLine): string {
  const head = `${line.quantity}× ${line.product.name}`;
  return line.portion ? `${head} · ${line.portion.name}` : head;
}

export function cartButtonLabel(lines: readonly BasketLine[], language: GuestLanguage): string {
  return `${guestText("cart", language)} · ${basketCount(lines)} ${guestText("items", language)}`;
}

export function sendLabel(lines: readonly BasketLine[], language: GuestLanguage): string {
  return `${guestText("send", language)} · ${formatMoney(basketTotal(lines))}`;
}

// Reading or writing browser storage can fail (private modes); a failure counts as nothing.
export function readStoredLanguage(storage: Pick<Storage, "getItem"> | undefined): string | null {
  try {
    return storage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function storeLanguage(
  storage: Pick<Storage, "setItem"> | undefined,
  language: GuestLanguage,
): void {
  try {
    storage?.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // The choice then lasts only as long as the page.
  }
}

export function imageAddress(productId: number): string {
  return `/api/img/${productId}`;
}
