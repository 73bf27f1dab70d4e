// The goods receipt page ("Mal kabul"): product and ingredient quantities booked in without a
// price, the latest receipts and their reversal. A product receipt or reversal asks the frame to
// load the catalogue again, whose stock counts the product chips show.

import { useCallback, useEffect, useState } from "react";
import { api } from "../../../api/commands";
import type { Category } from "../../../api/types";
import { Chips, TextInput } from "../../../ui";
import { showPageFailure } from "./pageFailure";
import {
  digitsOnly,
  type Ingredient,
  INGREDIENT_RECEIPT_FAILED_TEXT,
  keptChoice,
  moveReasonLabel,
  MOVES_FAILED_TEXT,
  MOVES_LIMIT,
  PRODUCT_RECEIPT_FAILED_TEXT,
  RECEIPT_QTY_TEXT,
  REVERSE_FAILED_TEXT,
  reversible,
  type StockMoveRow,
  wholeAtLeastOne,
} from "./stockLogic";
import "./stock.css";
import { PageLine } from "./PageLine";

export interface GoodsPageProps {
  catalog: Category[];
  staffId: number | null;
  onCatalogChanged: () => void;
}

interface Moves {
  products: StockMoveRow[];
  ingredients: StockMoveRow[];
}

export function GoodsPage({ catalog, staffId, onCatalogChanged }: GoodsPageProps) {
  const [line, setLine] = useState<string | null>(null);
  const [ingredients, setIngredients] = useState<Ingredient[]>([]);
  const [moves, setMoves] = useState<Moves>({ products: [], ingredients: [] });
  const tracked = catalog.flatMap((category) =>
    category.products.filter((product) => product.track_stock),
  );
  const [chosenProduct, setChosenProduct] = useState<number | null>(null);
  const productId = keptChoice(tracked, chosenProduct, (product) => product.id);
  const [chosenIngredient, setChosenIngredient] = useState<number | null>(null);
  const ingredientId = keptChoice(ingredients, chosenIngredient, (ingredient) => ingredient.id);
  const [qty, setQty] = useState("1");

  const load = useCallback(async () => {
    try {
      const [list, productMoves, ingredientMoves] = await Promise.all([
        api.ingredients(staffId),
        api.stockMoves(MOVES_LIMIT, staffId),
        api.ingredientMoves(MOVES_LIMIT, staffId),
      ]);
      setIngredients(list);
      setMoves({ products: productMoves, ingredients: ingredientMoves });
    } catch (failure) {
      showPageFailure(setLine, failure, MOVES_FAILED_TEXT);
    }
  }, [staffId]);

  useEffect(() => {
    void load();
  }, [load]);

  async function receive(kind: "product" | "ingredient") {
    const amount = wholeAtLeastOne(qty);
    if (amount === null) {
      setLine(RECEIPT_QTY_TEXT);
      return;
    }
    try {
      if (kind === "product") {
        if (productId === null) return;
        await api.receiveProduct(productId, amount, staffId);
      } else {
        if (ingredientId === null) return;
        await api.receiveIngredient(ingredientId, amount, staffId);
      }
    } catch (failure) {
      showPageFailure(
        setLine,
        failure,
        kind === "product" ? PRODUCT_RECEIPT_FAILED_TEXT : INGREDIENT_RECEIPT_FAILED_TEXT,
      );
      return;
    }
    setLine(null);
    await load();
    if (kind === "product") onCatalogChanged();
  }

  async function reverse(kind: "product" | "ingredient", moveId: number) {
    try {
      if (kind === "product") await api.reverseStock(moveId, staffId);
      else await api.reverseIngredient(moveId, staffId);
    } catch (failure) {
      showPageFailure(setLine, failure, REVERSE_FAILED_TEXT);
      return;
    }
    await load();
    if (kind === "product") onCatalogChanged();
  }

  const rows: Array<{ kind: "product" | "ingredient"; move: StockMoveRow }> = [
    ...moves.products.map((move) => ({ kind: "product" as const, move })),
    ...moves.ingredients.map((move) => ({ kind: "ingredient" as const, move })),
  ];

  return (
    <div className="br-page">
      <PageLine line={line} />
      <section className="section">
        <h2 className="section-title">Ürün girişi</h2>
        {tracked.length === 0 ? (
          <p className="empty-state">Stok takibi açık ürün yok.</p>
        ) : (
          <Chips
            label="Ürün girişi"
            options={tracked.map(
              (product) => [product.id, `${product.name} · ${product.stock_qty}`] as const,
            )}
            value={productId}
            onChange={setChosenProduct}
          />
        )}
      </section>
      <section className="section">
        <h2 className="section-title">Hammadde girişi</h2>
        <Chips
          label="Hammadde girişi"
          options={ingredients.map(
            (ingredient) =>
              [
                ingredient.id,
                `${ingredient.name} · ${ingredient.stock_qty} ${ingredient.unit}`,
              ] as const,
          )}
          value={ingredientId}
          onChange={setChosenIngredient}
        />
      </section>
      <div className="inline-fields">
        <TextInput
          label="Gelen miktar"
          inputMode="numeric"
          value={qty}
          onChange={(text) => setQty(digitsOnly(text, 6))}
        />
        <button
          type="button"
          className="btn primary"
          disabled={productId === null}
          onClick={() => void receive("product")}
        >
          Ürün kabul
        </button>
        <button
          type="button"
          className="btn primary"
          disabled={ingredientId === null}
          onClick={() => void receive("ingredient")}
        >
          Hammadde kabul
        </button>
      </div>
      <section className="section">
        <h2 className="section-title">Hareketler</h2>
        <div className="card list-card">
          {rows.map(({ kind, move }) => (
            <div key={`${kind}-${move.id}`} className="list-row move-row">
              <span className="row-main">{move.name}</span>
              <span className="num">
                {kind === "ingredient" ? `${move.delta} ${move.unit ?? ""}` : String(move.delta)}
              </span>
              <span className="muted">{moveReasonLabel(move.reason)}</span>
              {reversible(move) ? (
                <button type="button" className="btn" onClick={() => void reverse(kind, move.id)}>
                  Tersle
                </button>
              ) : (
                <span />
              )}
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
