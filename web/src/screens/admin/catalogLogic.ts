// The catalogue pages' reading of what was typed: the product search, the product editor's price,
// the category form and the modifier form's price difference.

import type { Category, Product } from "../../api/types";
import { formatMoneyPlain, lowerTurkish, parseMoney } from "../../format";

export const PRICE_INVALID_TEXT = "Fiyat 170 veya 170,50 biçiminde olmalı";
export const DELTA_INVALID_TEXT = "Fiyat farkı 30 veya 30,50 biçiminde olmalı";
export const NO_PRODUCTS_TEXT = "Henüz ürün yok.";

export interface CatalogSection {
  category: Category;
  products: Product[];
}

// The categories with at least one product whose name holds the search text, Turkish case rules
// applied to both (an empty text matches every product).
export function searchCatalog(catalog: readonly Category[], search: string): CatalogSection[] {
  const needle = lowerTurkish(search.trim());
  const sections: CatalogSection[] = [];
  for (const category of catalog) {
    const products = category.products.filter((product) =>
      lowerTurkish(product.name).includes(needle),
    );
    if (products.length > 0) sections.push({ category, products });
  }
  return sections;
}

export function noMatchText(search: string): string {
  return search.trim() === "" ? NO_PRODUCTS_TEXT : `“${search.trim()}” bulunamadı.`;
}

// The stock field's number: a text that is not a number counts as 0.
export function stockNumber(text: string): number {
  const value = Number(text.trim());
  return text.trim() === "" || !Number.isFinite(value) ? 0 : value;
}

// The price difference as typed: a leading "-" or "−" makes it negative, a leading "+" positive,
// the rest is an amount; null when it is none.
export function parseDelta(text: string): number | null {
  let rest = text.trim();
  let sign = 1;
  if (rest.startsWith("-") || rest.startsWith("\u2212")) {
    sign = -1;
    rest = rest.slice(1);
  } else if (rest.startsWith("+")) {
    rest = rest.slice(1);
  }
  const amount = parseMoney(rest);
  if (amount === null) return null;
  return sign * amount;
}

// A stored difference as the field shows it: "5,00", "-2,50".
export function deltaFieldText(kurus: number): string {
  return (kurus < 0 ? "-" : "") + formatMoneyPlain(kurus);
}

export const CATEGORY_COLORS: readonly string[] = [
  "#C4784A",
  "#6BA3C2",
  "#D4A0B0",
  "#C4A35A",
  "#7EB8A8",
  "#A78BFA",
];

// The sort order field: digits only, at most four.
export function sortOrderDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 4);
}
