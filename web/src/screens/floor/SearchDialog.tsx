// The search dialog that the frame shows over the floor (tables) and over the order screen
// (products). Enter picks the first row that can be picked.

import { useState, type FormEvent } from "react";
import { formatMoney } from "../../format";
import { useStore } from "../../store/core";
import { Dialog } from "../../ui/Dialog";
import { closeSearch, openTable } from "./floorActions";
import { gridAmount } from "./floorLogic";
import { firstPickable, searchProducts, searchTables } from "./search";
import { addProduct } from "../order/pickingActions";
import "./floor.css";

export const SOLD_OUT_TEXT = "Tükendi";

function notFoundText(query: string): string {
  return `“${query}” bulunamadı.`;
}

function TableSearch({ query }: { query: string }) {
  const zones = useStore((s) => s.zones);
  const hits = searchTables(zones, query);
  if (hits.length === 0) return <p className="search-empty muted">{notFoundText(query)}</p>;
  return (
    <div className="search-rows">
      {hits.map(({ zone, table }) => (
        <button
          key={table.id}
          type="button"
          className="search-row"
          onClick={() => void openTable(table)}
        >
          <span className="search-row-name">{table.name}</span>
          <span className="search-row-meta muted">{zone.name}</span>
          <span className="search-row-value money">
            {table.status === "EMPTY" ? "Boş" : formatMoney(gridAmount(table))}
          </span>
        </button>
      ))}
    </div>
  );
}

function pickProduct(productId: number): void {
  closeSearch();
  void addProduct(productId);
}

function ProductSearch({ query }: { query: string }) {
  const menu = useStore((s) => s.menu);
  const hits = searchProducts(menu, query);
  if (hits.length === 0) return <p className="search-empty muted">{notFoundText(query)}</p>;
  return (
    <div className="search-rows">
      {hits.map(({ category, product, soldOut }) => (
        <button
          key={product.id}
          type="button"
          className="search-row"
          disabled={soldOut}
          onClick={() => pickProduct(product.id)}
        >
          <span className="search-row-name">{product.name}</span>
          <span className="search-row-meta muted">{category.name}</span>
          <span className="search-row-value money">
            {soldOut ? SOLD_OUT_TEXT : formatMoney(product.price_kurus)}
          </span>
        </button>
      ))}
    </div>
  );
}

export function SearchDialog() {
  const products = useStore((s) => s.screen === "order");
  const zones = useStore((s) => s.zones);
  const menu = useStore((s) => s.menu);
  const [query, setQuery] = useState("");
  const noun = products ? "Ürün" : "Masa";

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (products) {
      const hit = firstPickable(searchProducts(menu, query), query, (h) => !h.soldOut);
      if (hit) pickProduct(hit.product.id);
    } else {
      const hit = firstPickable(searchTables(zones, query), query, () => true);
      if (hit) void openTable(hit.table);
    }
  };

  return (
    <Dialog title={`${noun} ara`} onClose={closeSearch}>
      <form className="search-form" onSubmit={submit}>
        <input
          className="field"
          autoFocus
          aria-label={`${noun} adı`}
          placeholder={`${noun} adı yaz`}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
      </form>
      {products ? <ProductSearch query={query} /> : <TableSearch query={query} />}
    </Dialog>
  );
}
