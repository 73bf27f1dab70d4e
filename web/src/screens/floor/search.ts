// Matching of the search dialog: the query and each candidate are lower-cased with the Turkish
// rules (İ→i, I→ı), and a candidate matches when it contains the query.

import { lowerTurkish } from "../../format/words";

export function normalizeQuery(query: string): string {
  return lowerTurkish(query.trim());
}

export function matchesQuery(normalizedQuery: string, text: string): boolean {
  return normalizedQuery === "" || lowerTurkish(text).includes(normalizedQuery);
}

export interface TableHit<Z, T> {
  zone: Z;
  table: T;
}

export function searchTables<Z extends { name: string; tables: readonly { name: string }[] }>(
  zones: readonly Z[],
  query: string,
): TableHit<Z, Z["tables"][number]>[] {
  const q = normalizeQuery(query);
  return zones.flatMap((zone) =>
    zone.tables
      .filter((table) => matchesQuery(q, `${zone.name} ${table.name}`))
      .map((table) => ({ zone, table })),
  );
}

export interface ProductHit<C, P> {
  category: C;
  product: P;
  soldOut: boolean;
}

export function isSoldOut(product: { track_stock: boolean; stock_qty: number }): boolean {
  return product.track_stock && product.stock_qty < 1;
}

export function searchProducts<
  C extends {
    name: string;
    products: readonly { name: string; track_stock: boolean; stock_qty: number }[];
  },
>(menu: readonly C[], query: string): ProductHit<C, C["products"][number]>[] {
  const q = normalizeQuery(query);
  return menu.flatMap((category) =>
    category.products
      .filter((product) => matchesQuery(q, product.name))
      .map((product) => ({ category, product, soldOut: isSoldOut(product) })),
  );
}

// Enter picks the first row that can be picked, and only for a query with some text in it.
export function firstPickable<H>(
  hits: readonly H[],
  query: string,
  pickable: (hit: H) => boolean,
): H | null {
  if (query.trim() === "") return null;
  return hits.find(pickable) ?? null;
}
